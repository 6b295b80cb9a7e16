// The program that answers `ovoctl serve` (see serve_launcher.cpp).
#pragma once

namespace kelp::ovoctl {

// Runs ovoctl-serve from the folder of this binary with the same arguments
// and environment (the saved state's folder among them); returns only when
// it cannot be started (Linux) or with its exit code (Windows).
int RunServeProgram(int argc, char** argv);

}  // namespace kelp::ovoctl
