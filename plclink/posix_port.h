#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The termios side of the serial link: everything that touches a tty device lives here.
namespace sumlet {

// Opens the device read-write, non-blocking, without making it the controlling terminal, and
// exclusively (TIOCEXCL plus an flock, since TIOCEXCL does not stop a privileged opener).
// Returns the descriptor, or -1 with the reason in `error`: the system's errno, ENOTTY for a
// device that is no terminal, EBUSY for one that another program holds.
int OpenPortDevice(const std::string& path, int& error);
void ClosePortDevice(int fd);

// Raw mode with the line settings of the protocol at the given rate. False when the system
// refuses them, including a rate it has no setting for (EINVAL in `error`). Other protocol
// numbers leave the line as it is and succeed.
bool ApplyLineSettings(int fd, int protcol, std::uint32_t baudRate, int& error);

// Discards both queues. True on success.
bool PurgePort(int fd);

// Writes what the output queue takes now: the number of bytes written (0 when it is full), or
// -1 on failure.
long WriteSome(int fd, const unsigned char* bytes, std::size_t count);

// Whether bytes wait to be read now.
bool InputWaiting(int fd);

}  // namespace sumlet
