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
