// DOS error codes of failing calls, and the critical-error record: what the platform reports when a drive
// does not answer, is write protected or fails to read or write. The handler records the error, raises the
// flag and lets the failing call return as failed; the file layer clears and tests the flag, the window
// manager's box shows the record.
#pragma once
#include <cstdint>

namespace kob::dos {

// Error codes a failing call leaves behind (the DOS extended error numbers).
enum class DosError : uint16_t {
    None = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InvalidAccess = 12,
    InvalidData = 13,
    InvalidDrive = 15,
    RemoveCurrentDirectory = 16,
    NotSameDevice = 17,
    NoMoreFiles = 18,
    WriteProtected = 19,
    NotReady = 21,
    WriteFault = 29,
    ReadFault = 30,
    GeneralFailure = 31,
    SharingViolation = 32,
    FileExists = 80,
};

void setLastError(DosError error);
DosError lastError();

// What a DOS call that can fail answers: success, or the error it failed with (lastError() gives the same
// then). It must be looked at: ok() or failed(); comparing it with a number does not compile.
class [[nodiscard]] Status {
public:
    constexpr Status() = default;
    constexpr explicit Status(DosError error) : error_(error) {}
    constexpr bool ok() const { return error_ == DosError::None; }
    constexpr bool failed() const { return error_ != DosError::None; }
    constexpr DosError error() const { return error_; }
    constexpr bool operator==(const Status&) const = default;

private:
    DosError error_ = DosError::None;
};

// Records `error` as the last error and answers it as a failure.
Status failWith(DosError error);
// The failure of a call that just failed, as lastError() tells it; GeneralFailure when it left none.
Status lastFailure();
// A status for the outcome of a plain call: ok, else lastFailure().
inline Status statusWhen(bool succeeded) { return succeeded ? Status{} : lastFailure(); }

// A call that answers with a value as well (a handle, a byte count, a position): the value holds only
// when ok(). Made from the value, or from a failed Status.
template <typename T>
class [[nodiscard]] Result {
public:
    constexpr explicit Result(T value) : value_(value) {}
    constexpr Result(Status failure) : error_(failure.ok() ? DosError::GeneralFailure : failure.error()) {}
    constexpr bool ok() const { return error_ == DosError::None; }
    constexpr bool failed() const { return error_ != DosError::None; }
    constexpr DosError error() const { return error_; }
    constexpr Status status() const { return Status{error_}; }
    constexpr T value() const { return value_; }  // T{} after a failure
    constexpr T valueOr(T fallback) const { return ok() ? value_ : fallback; }

private:
    T value_{};
    DosError error_ = DosError::None;
};

// Critical-error codes (the low byte of the error code word).
enum class CriticalCode : uint8_t {
    WriteProtected = 0,
    UnknownUnit = 1,
    DriveNotReady = 2,
    UnknownCommand = 3,
    DataError = 4,
    BadRequest = 5,
    SeekError = 6,
    UnknownMedia = 7,
    SectorNotFound = 8,
    OutOfPaper = 9,
    WriteFault = 10,
    ReadFault = 11,
    GeneralFailure = 12,
    InvalidDiskChange = 15,
};

// Bit 15 of the error info word: the error did not come from a disk.
constexpr uint16_t ErrorInfoNotDisk = 0x8000;

// One record for the whole shell, written by the handler, read by the box.
struct CriticalRecord {
    uint16_t flag;              // 1 after an error, 0 when cleared by the file layer
    uint16_t errorInfo;         // bit 15 not a disk error; low byte the drive (0 = A)
    const void* deviceHeader;   // kept, not shown
    uint16_t errorCode;         // low byte: CriticalCode
};

const CriticalRecord& criticalRecord();
bool criticalFlag();
void clearCriticalFlag();

// The shell's handler: records the four values and raises the flag. It draws nothing and waits for nothing.
void criticalHandler(uint16_t errorCode, uint16_t errorInfo, const void* deviceHeader);

// The platform's critical-error hook (the DOS critical-error interrupt). The shell installs its handler at
// start and again after every program it ran; until then the hook already holds the shell's handler, so
// a failing call is recorded even in tests that install nothing. nullptr restores that default.
using CriticalHook = void (*)(uint16_t errorCode, uint16_t errorInfo, const void* deviceHeader);
void setCriticalHook(CriticalHook hook);
void installCriticalHandler();

// Called by the DOS services when a call meets a hardware-level error on a drive (0 = A): passes the error
// to the hook; the failing call then returns as failed with DosError::FileNotFound as its error code.
void reportCritical(CriticalCode code, int drive);
void reportDeviceError(CriticalCode code);  // an error that is not a disk's (bit 15 set)

// The shell's text for a code: "write protected", "drive not ready", ...; codes without a text of their
// own give "unknown error".
const char* criticalMessage(uint8_t code);

// The critical-error box: the window manager registers the function that shows it; without one, showing
// it does nothing (unit tests, start-up before the window system).
using CriticalBox = void (*)();
void setCriticalBox(CriticalBox box);
void showCriticalBox();

}  // namespace kob::dos
