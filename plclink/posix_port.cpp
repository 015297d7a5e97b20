/*
 * Opens, configures, writes to, polls and closes a serial terminal, with the descriptor as the
 * only state passed between calls. A descriptor from OpenPortDevice gets its line settings from
 * ApplyLineSettings and goes back through ClosePortDevice, which releases the exclusive hold.
 * Opening and configuring give the reason for a failure in `error`; purging, writing and polling
 * show it only in their return value.
 */
#include "plclink/posix_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "plclink/serkit.h"

namespace sumlet {
namespace {

struct RateSetting {
  std::uint32_t rate;
  speed_t code;
};

// The speed_t constants need not equal the rates as numbers, so a rate is looked up here and never
// cast.
constexpr RateSetting kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Leaves `code` untouched when the rate is not in the table.
bool RateCode(std::uint32_t rate, speed_t& code) {
  for (const auto& r : kRates) {
    if (r.rate == rate) {
      code = r.code;
      return true;
    }
  }
  return false;
}

// Modem lines are best effort: pseudo-terminals and some adapters have none.
void ClearModemLines(int fd, int lines) {
  ioctl(fd, TIOCMBIC, &lines);
}

// A pseudo-terminal forces 8 bits without parity and then refuses a repeat of the same 7E2
// request; when everything it can keep is already as asked, the line counts as set.
bool AlreadyApplied(int fd, const termios& wanted) {
  termios now{};
  if (tcgetattr(fd, &now) != 0) return false;
  // Character size and parity are left out of the comparison, since those are what a
  // pseudo-terminal changes.
  constexpr tcflag_t kLineBits = CSTOPB | CRTSCTS | CLOCAL | CREAD;
  return (now.c_cflag & kLineBits) == (wanted.c_cflag & kLineBits) &&
         now.c_iflag == wanted.c_iflag && now.c_oflag == wanted.c_oflag &&
         now.c_lflag == wanted.c_lflag && cfgetispeed(&now) == cfgetispeed(&wanted) &&
         cfgetospeed(&now) == cfgetospeed(&wanted);
}

}  // namespace

int OpenPortDevice(const std::string& path, int& error) {
  int fd;
  do {
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_CLOEXEC keeps a
    // started program from inheriting it and, with it, the lock.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  error = 0;
  if (!isatty(fd)) {
    error = ENOTTY;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // flock says EWOULDBLOCK when another holder has the lock; callers get EBUSY for that.
    error = errno == EWOULDBLOCK ? EBUSY : errno;
  } else if (ioctl(fd, TIOCEXCL) != 0) {
    error = errno;
  }
  // The reason is already stored, so the close cannot overwrite it through errno.
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void ClosePortDevice(int fd) {
  if (fd < 0) return;
  // Exclusive mode belongs to the terminal, not the descriptor, and could outlast this close while
  // another descriptor is open. It therefore has to be lifted first.
  ioctl(fd, TIOCNXCL);
  ::close(fd);  // also drops the flock
}

bool ApplyLineSettings(int fd, int protcol, std::uint32_t baudRate, int& error) {
  error = 0;
  termios tio{};
  // Read before the protocol is looked at, so a bad descriptor fails for every protocol number.
  if (tcgetattr(fd, &tio) != 0) {
    error = errno;
    return false;
  }
  if (protcol != kProtcolSysway && protcol != kProtcolFins) return true;
  speed_t code;
  // Checked before anything is changed, so an unknown rate leaves the line as it was.
  if (!RateCode(baudRate, code)) {
    error = EINVAL;
    return false;
  }

  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IGNPAR);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The size is a field of several bits and must be cleared before CS7 or CS8 is set. Without
  // HUPCL, closing the port does not drop the modem lines.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= CLOCAL | CREAD;
  if (protcol == kProtcolSysway) {
    // With PARODD cleared the parity is even: seven data bits, even parity, two stop bits.
    tio.c_cflag |= CS7 | PARENB | CSTOPB;  // parity sent, not checked on input
  } else {
    tio.c_cflag |= CS8 | CRTSCTS;
  }
  // With both at zero a read returns at once with whatever is there.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, code) != 0 || cfsetospeed(&tio, code) != 0) {
    error = errno;
    return false;
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    // Saved before AlreadyApplied, whose own system call may change errno.
    error = errno;
    if (!AlreadyApplied(fd, tio)) return false;
    error = 0;
  }

  // With CRTSCTS the driver runs RTS itself, so on the FINS line only DTR is cleared.
  ClearModemLines(fd, protcol == kProtcolSysway ? TIOCM_DTR | TIOCM_RTS : TIOCM_DTR);
  return true;
}

bool PurgePort(int fd) {
  return fd >= 0 && tcflush(fd, TCIOFLUSH) == 0;
}

// May take fewer bytes than offered; the caller has to send the rest later. An interrupted write
// is tried again, and a full queue counts as 0 bytes, not as a failure.
long WriteSome(int fd, const unsigned char* bytes, std::size_t count) {
  if (count == 0) return 0;
  for (;;) {
    ssize_t n = ::write(fd, bytes, count);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EAGAIN) return 0;
    if (errno != EINTR) return -1;
  }
}

bool InputWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  // poll also reports hang-ups and errors that were not asked for, so a positive result alone does
  // not mean there is input.
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace sumlet
