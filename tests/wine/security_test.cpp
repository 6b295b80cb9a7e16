// The Windows backend's token and access-list checks against the system's
// own security calls.
#include "platform/win/security.h"
#include "tests/wine/wine_support.h"

#include <sddl.h>

#include <iostream>
#include <string>

namespace kelp::wine_tests {
namespace {

using platform::win::OnlyAdministratorsMayChange;
using platform::win::SystemSecurity;

// Written out in full because the string form of descriptors has two-letter short forms for
// accounts such as BA and SY but none for this service. The test uses it both as owner and as the
// account an entry grants access to.
constexpr char kInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// A security descriptor built from its string form, freed at scope end.
class Descriptor {
public:
    // Does not report a string that fails to parse, since a gtest ASSERT cannot be used in a
    // constructor. Callers check get() for null before they use the object.
    explicit Descriptor(const std::string& sddl) {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                  nullptr)) {
            // Keeps the destructor harmless after a failure, as LocalFree accepts null.
            descriptor_ = nullptr;
        }
    }
    // The conversion returns one block from the local heap that holds the owner and the list too.
    // Pointers from owner() and dacl() therefore die with this object.
    ~Descriptor() { LocalFree(descriptor_); }
    // A copy would free the same block twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    PSECURITY_DESCRIPTOR get() const { return descriptor_; }
    // Returns a pointer into the descriptor, not a copy, or null when the descriptor names no
    // owner.
    PSID owner() const {
        PSID sid = nullptr;
        BOOL defaulted = FALSE;
        GetSecurityDescriptorOwner(descriptor_, &sid, &defaulted);
        return sid;
    }
    PACL dacl() const {
        PACL list = nullptr;
        BOOL present = FALSE, defaulted = FALSE;
        GetSecurityDescriptorDacl(descriptor_, &present, &list, &defaulted);
        // Null stands both for no list and for a null list, which let everyone in. An empty list
        // such as "O:BAD:P" comes back as a valid pointer to a list without entries, which lets
        // nobody in; the two must not be confused.
        return present ? list : nullptr;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

TEST(WindowsSecurity, ProcessTokenReads) {
    platform::ProcessToken token;
    ASSERT_TRUE(SystemSecurity().QueryProcessToken(&token));
    // Elevation depends on how the tests are started, so it is printed and not checked.
    std::cout << "process token: elevated " << token.elevated << ", service account " << token.serviceAccount << "\n";
    EXPECT_FALSE(token.serviceAccount) << "the tests run as a user";
}

TEST(WindowsSecurity, WhichAccessListsKeepOthersOut) {
    // Full access for administrators and the system, inherited by files (OI) and folders (CI).
    // Most rows add one more entry to this, so that entry or the owner alone decides the answer.
    const std::string admins = "(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    const struct {
        const char* name;
        // Mixes rights given by letters with raw masks. 0x2 adds files to a folder and 0x4 adds
        // subfolders; 0x1301bf contains both as well as the right to delete, so it must count as a
        // change.
        std::string sddl;
        // Entries marked IO do not apply to the folder itself, only to what is made inside it, and
        // still count: users writing the files gives false. The creator owner entry gives true,
        // because there only administrators and the system can create anything.
        bool adminOnly;
    } cases[] = {
        {"administrators, system, users reading, creator owner", "O:BAD:P" + admins + "(A;OICI;FRFX;;;BU)(A;OICIIO;GA;;;CO)", true},
        {"owned by the system", "O:SYD:P(A;;FA;;;SY)", true},
        {"owned by the installer service", std::string("O:") + kInstaller + "D:P(A;;FA;;;" + kInstaller + ")" + admins, true},
        {"empty list", "O:BAD:P", true},
        {"denial of writing to everyone", "O:BAD:P(D;;FW;;;WD)" + admins, true},
        {"owned by users", "O:BUD:P" + admins, false},
        {"everyone writes", "O:BAD:P" + admins + "(A;OICI;FW;;;WD)", false},
        {"authenticated users modify, as under C:\\", "O:BAD:P" + admins + "(A;OICI;0x1301bf;;;AU)", false},
        {"users add folders", "O:BAD:P" + admins + "(A;;0x4;;;BU)", false},
        {"users add files", "O:BAD:P" + admins + "(A;;0x2;;;BU)", false},
        {"users delete children", "O:BAD:P" + admins + "(A;;DC;;;BU)", false},
        {"users delete the folder", "O:BAD:P" + admins + "(A;;SD;;;BU)", false},
        {"users change the access list", "O:BAD:P" + admins + "(A;;WD;;;BU)", false},
        {"users take ownership", "O:BAD:P" + admins + "(A;;WO;;;BU)", false},
        {"users generic all", "O:BAD:P" + admins + "(A;;GA;;;BU)", false},
        {"handed down: users write the files", "O:BAD:P" + admins + "(A;OIIO;GW;;;BU)", false},
        {"handed down: creator group", "O:BAD:P" + admins + "(A;OICIIO;GA;;;CG)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Descriptor descriptor(c.sddl);
        // Ends the test at a mistyped string, so that no row passes or fails on a descriptor that
        // was never built.
        ASSERT_NE(descriptor.get(), nullptr) << c.sddl;
        EXPECT_EQ(OnlyAdministratorsMayChange(descriptor.owner(), descriptor.dacl()), c.adminOnly) << c.sddl;
    }
    // No access list at all lets everyone in (Wine reads "D:NO_ACCESS_CONTROL"
    // as an empty list, so the null list is given directly).
    const Descriptor owned("O:BAD:P" + admins);
    EXPECT_FALSE(OnlyAdministratorsMayChange(owned.owner(), nullptr));
}

// Folders made with a closed and an open access list. On Windows (as an
// administrator) the closed one reads as administrators' alone; Wine keeps
// no access lists on files and reports the Unix owner's account as the
// owner, so there both read as open. Either way the answer is what the
// system says the folder's owner and list are.
TEST(WindowsSecurity, FoldersReadAsTheSystemReportsThem) {
    const struct {
        const char* path;
        const char* sddl;
        bool everyoneWrites;
    } folders[] = {
        {"C:\\KelpClosed", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)", false},
        {"C:\\KelpOpen", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", true},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.path);
        const Descriptor wanted(folder.sddl);
        // Only points at the descriptor, so wanted must live until the folder has been created.
        SECURITY_ATTRIBUTES attributes{sizeof attributes, wanted.get(), FALSE};
        // A folder left by an interrupted run is accepted. It keeps the access list it already
        // had.
        ASSERT_TRUE(CreateDirectoryA(folder.path, &attributes) || GetLastError() == ERROR_ALREADY_EXISTS);

        PSID owner = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR read = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoA(folder.path, SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                        &dacl, nullptr, &read),
                  static_cast<DWORD>(ERROR_SUCCESS));
        char* text = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
                read, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
            std::cout << folder.path << " reads as " << text << "\n";
            LocalFree(text);
        }
        // owner and dacl point into the block behind read, so the answer has to be worked out
        // before that block is freed.
        const bool expected = OnlyAdministratorsMayChange(owner, dacl);
        LocalFree(read);
        // Reads the folder again by its path, so the folder must still exist here.
        EXPECT_EQ(SystemSecurity().WritableByAdministratorsOnly(folder.path), expected);
        if (folder.everyoneWrites) {
            EXPECT_FALSE(expected);
        }
        RemoveDirectoryA(folder.path);
    }
    // A folder that cannot be read counts as open to others.
    EXPECT_FALSE(SystemSecurity().WritableByAdministratorsOnly("C:\\KelpNoSuchFolder"));
}

}  // namespace
}  // namespace kelp::wine_tests
