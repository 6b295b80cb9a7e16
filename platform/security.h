// Who the process runs as, and who may change a file: what the service asks
// before it loads code from a place outside the system's own folders.
#pragma once

#include "platform/system_names.h"

namespace kelp::platform {

struct ProcessToken {
    bool elevated = false;
    // LocalSystem, LocalService or NetworkService.
    bool serviceAccount = false;
};

class Security {
public:
    virtual ~Security() = default;
    // The elevation and the account of the process token (not of a thread's
    // impersonation); false when the token cannot be read.
    virtual bool QueryProcessToken(ProcessToken* token) = 0;
    // True when only administrators, the system and the installer service may
    // change the file or folder at `fullPath`: one of them owns it, and its
    // access list lets no one else write or append to it, delete it or what
    // it holds, or change its access list or owner. Entries a folder hands
    // down to what is created in it count as well, since they are what its
    // files carry. False when its security cannot be read.
    virtual bool WritableByAdministratorsOnly(const char* fullPath) = 0;
};

}  // namespace kelp::platform
