// The critical-error record and hook, the box hook, and the error code of the last failing call.
#include "platform/dos/error.h"

namespace kob::dos {

namespace {

DosError g_lastError = DosError::None;
CriticalRecord g_record{};
CriticalHook g_hook = &criticalHandler;
CriticalBox g_box = nullptr;

}  // namespace

void setLastError(DosError error) { g_lastError = error; }
DosError lastError() { return g_lastError; }

Status failWith(DosError error) {
    g_lastError = error;
    return Status{error};
}

Status lastFailure() { return Status{g_lastError != DosError::None ? g_lastError : DosError::GeneralFailure}; }

const CriticalRecord& criticalRecord() { return g_record; }
bool criticalFlag() { return g_record.flag != 0; }
void clearCriticalFlag() { g_record.flag = 0; }

void criticalHandler(uint16_t errorCode, uint16_t errorInfo, const void* deviceHeader) {
    g_record.errorCode = errorCode;
    g_record.errorInfo = errorInfo;
    g_record.deviceHeader = deviceHeader;
    g_record.flag = 1;
}

void setCriticalHook(CriticalHook hook) { g_hook = hook ? hook : &criticalHandler; }
void installCriticalHandler() { g_hook = &criticalHandler; }

void reportCritical(CriticalCode code, int drive) {
    g_hook(static_cast<uint16_t>(code), static_cast<uint16_t>(drive & 0xFF), nullptr);
    g_lastError = DosError::FileNotFound;
}

void reportDeviceError(CriticalCode code) {
    g_hook(static_cast<uint16_t>(code), ErrorInfoNotDisk, nullptr);
    g_lastError = DosError::FileNotFound;
}

const char* criticalMessage(uint8_t code) {
    switch (static_cast<CriticalCode>(code)) {
    case CriticalCode::WriteProtected: return "write protected";
    case CriticalCode::UnknownUnit: return "unknown unit";
    case CriticalCode::DriveNotReady: return "drive not ready";
    case CriticalCode::UnknownCommand: return "unknown command";
    case CriticalCode::DataError: return "data error (CRC)";
    case CriticalCode::BadRequest: return "bad request";
    case CriticalCode::SeekError: return "seek error";
    case CriticalCode::UnknownMedia: return "unknown media type";
    case CriticalCode::SectorNotFound: return "sector not found";
    case CriticalCode::OutOfPaper: return "printer out of paper";
    case CriticalCode::WriteFault: return "write fault";
    case CriticalCode::ReadFault: return "read fault";
    case CriticalCode::GeneralFailure: return "general failure";
    case CriticalCode::InvalidDiskChange: return "invalid disk change";
    }
    if (code == 13 || code == 14) return "reserved";
    return "unknown error";
}

void setCriticalBox(CriticalBox box) { g_box = box; }
void showCriticalBox() {
    if (g_box) g_box();
}

}  // namespace kob::dos
