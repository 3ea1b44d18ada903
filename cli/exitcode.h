#pragma once

// What padscope-cli returns, so that a script can tell failures apart. The
// README, --help and the man page list the same numbers.
enum class ExitCode : int {
    Success = 0,
    UsageError = 2,          // unknown command or option, bad or missing argument
    NoDevice = 3,            // no bridge found, or the link cannot be opened
    NoAnswer = 4,            // a command was not answered within its time-out
    ControllerError = 5,     // answered with a non-zero status, or too briefly
    FileError = 6,           // a file cannot be read or written
    VerificationFailure = 7, // a comparison differs, a firmware update failed, a quality metric failed
    NotEnoughData = 8,       // quality: the capture holds nothing any metric can judge
    Interrupted = 130        // a recording stopped by Ctrl+C (SIGINT) or SIGTERM, as shells count it
};
