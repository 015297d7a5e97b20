#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The termios side of the serial link: everything that touches a tty device lives here.
namespace sumlet {

// Protocol numbers as the component's Protcol property uses them.
inline constexpr int kProtcolSysway = 0;
inline constexpr int kProtcolFins = 1;

// Opens the device read-write, non-blocking, without making it the controlling terminal, and
// exclusively (TIOCEXCL plus an flock, since TIOCEXCL does not stop a privileged opener).
// Returns the descriptor, or -1.
int openPortDevice(const std::string& path);
void closePortDevice(int fd);

// Raw mode with the line settings of the protocol at the given rate. False when the system
// refuses them, including a rate it has no setting for. Other protocol numbers leave the line
// as it is and succeed.
bool applyLineSettings(int fd, int protcol, std::uint32_t baudRate);

// Discards both queues. True on success.
bool purgePort(int fd);

// Writes what the output queue takes now: the number of bytes written (0 when it is full), or
// -1 on failure.
long writeSome(int fd, const unsigned char* bytes, std::size_t count);

}  // namespace sumlet
