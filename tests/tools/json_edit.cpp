// Damages a JSON file the way a person's editor might, for the tests of
// ovoctl's saved state: json_edit FILE remove POINTER | set POINTER JSON.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4 || (std::string(argv[2]) == "set" && argc != 5)) {
        std::cerr << "usage: json_edit FILE remove POINTER | set POINTER JSON\n";
        return 2;
    }
    const std::string file = argv[1], op = argv[2];
    const nlohmann::json::json_pointer pointer(argv[3]);
    nlohmann::json document;
    {
        std::ifstream in(file);
        document = nlohmann::json::parse(in);
    }
    if (op == "remove") {
        nlohmann::json& parent = document.at(pointer.parent_pointer());
        if (parent.is_array()) {
            parent.erase(std::stoul(pointer.back()));
        } else {
            parent.erase(pointer.back());
        }
    } else if (op == "set") {
        document[pointer] = nlohmann::json::parse(argv[4]);
    } else {
        std::cerr << "json_edit: unknown operation " << op << "\n";
        return 2;
    }
    std::ofstream(file) << document.dump(1) << "\n";
    return 0;
}
