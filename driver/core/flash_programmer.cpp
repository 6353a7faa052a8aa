#include "flash_programmer.h"

#include "adapter_common.h"
#include "card_registers.h"
#include "core_debug.h"
#include "settings_store.h"

namespace {

const UCHAR kLineData = 0x80;
const UCHAR kLineClock = 0x40;
const UCHAR kLineMode = 0x20;
const UCHAR kDirectionMask = 0xC0;
const UCHAR kDirectionDataIn = 0x40;

const USHORT kEntryCode = 0xB5A4;
const USHORT kSetupAddress = 0xFD00;
const UCHAR kSetupData = 0xBC;
const UCHAR kCommandWrite = 0x21;
const UCHAR kCommandRead = 0x0A;
const UCHAR kCommandHold = 0x26;
const ULONG kMaxVerifySetting = 0x4000;
// The address field has 16 bits: nothing beyond this can be programmed.
const ULONG kAddressableBytes = 0x10000;
const LONGLONG kModeToggleWait = -50LL * 10000;  // 50 ms

// One parameter-39 request: the image, its file and the line timing.
class CFlashSession {
public:
    CFlashSession(CAdapterCommon *Adapter, PUCHAR Image, ULONG Size)
        : m_Adapter(Adapter),
          m_T(Adapter->IcpClockPeriod()),
          m_T2(Adapter->IcpClockPeriod2()),
          m_RomSize(Size),
          m_Image(Image),
          m_File(NULL),
          m_Position(0),
          m_Limit(Size) {}
    ~CFlashSession() { CloseImage(); }

    NTSTATUS OpenImage(PCWSTR Name);
    NTSTATUS CloseImage();
    void SetMode(BOOLEAN On) { m_Adapter->WriteRegisterByte(kRegGpioData, On ? kLineMode : 0, kLineMode); }
    void Wait(ULONG Microseconds) { KeStallExecutionProcessor(Microseconds); }
    ULONG T2() const { return m_T2; }

    void EnterIcpMode();
    void SendIcpSetup();
    ULONG ProgramRomImage();
    ULONG ReadRomImage(BOOLEAN Send);
    NTSTATUS VerifyRomImage(ULONG Count);
    void SendIcpHoldCommand();

private:
    void Data(ULONG Bit) { m_Adapter->WriteRegisterByte(kRegGpioData, Bit ? kLineData : 0, kLineData); }
    void Clock(ULONG High) { m_Adapter->WriteRegisterByte(kRegGpioData, High ? kLineClock : 0, kLineClock); }
    void Direction(UCHAR Value) { m_Adapter->WriteRegisterByte(kRegGpioDirection, Value, kDirectionMask); }
    // Value's low Bits, highest first: each bit on the data line, then the clock low and high,
    // with a wait after each of the three.
    void TimedBits(ULONG Value, ULONG Bits, ULONG DataWait, ULONG LowWait, ULONG HighWait);
    void CommandBits(ULONG Value, ULONG Bits);
    void SetupDataBits(ULONG Value, ULONG Bits);
    void DataBits(ULONG Value, ULONG Bits);
    void HoldCommandBits(ULONG Value, ULONG Bits);
    UCHAR ReadBit();

    CAdapterCommon *m_Adapter;
    ULONG m_T;
    ULONG m_T2;
    ULONG m_RomSize;
    PUCHAR m_Image;
    HANDLE m_File;
    IO_STATUS_BLOCK m_IoStatus;
    ULONG m_Position;
    ULONG m_Limit;
};

NTSTATUS CFlashSession::OpenImage(PCWSTR Name) {
    PAGED_CODE();
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, Name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    NTSTATUS ntStatus = ZwCreateFile(&m_File, GENERIC_READ, &attributes, &m_IoStatus, NULL, 0, FILE_SHARE_READ,
                                     FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (!NT_SUCCESS(ntStatus)) {
        m_File = NULL;
        return ntStatus;
    }
    // An image the ROM cannot hold is refused, not cut short.
    FILE_STANDARD_INFORMATION info;
    ntStatus = ZwQueryInformationFile(m_File, &m_IoStatus, &info, sizeof(info), FileStandardInformation);
    if (NT_SUCCESS(ntStatus) && (info.EndOfFile.QuadPart < 0 || ULONGLONG(info.EndOfFile.QuadPart) > m_RomSize))
        ntStatus = STATUS_FILE_TOO_LARGE;
    if (!NT_SUCCESS(ntStatus)) {
        CloseImage();
        return ntStatus;
    }
    m_Position = 0;
    m_Limit = m_RomSize;
    return STATUS_SUCCESS;
}

NTSTATUS CFlashSession::CloseImage() {
    if (m_File == NULL) return STATUS_SUCCESS;
    const NTSTATUS ntStatus = ZwClose(m_File);
    if (NT_SUCCESS(ntStatus)) m_File = NULL;
    return ntStatus;
}

void CFlashSession::TimedBits(ULONG Value, ULONG Bits, ULONG DataWait, ULONG LowWait, ULONG HighWait) {
    for (ULONG i = Bits; i-- > 0;) {
        Data((Value >> i) & 1);
        Wait(DataWait);
        Clock(0);
        Wait(LowWait);
        Clock(1);
        Wait(HighWait);
    }
}

void CFlashSession::CommandBits(ULONG Value, ULONG Bits) {
    TimedBits(Value, Bits, m_T2, m_T + m_T2, 2 * m_T);
}

void CFlashSession::HoldCommandBits(ULONG Value, ULONG Bits) {
    TimedBits(Value, Bits, m_T, m_T + m_T2, 2 * m_T);
}

void CFlashSession::SetupDataBits(ULONG Value, ULONG Bits) {
    TimedBits(Value, Bits, m_T2, m_T, m_T + m_T2);
}

void CFlashSession::DataBits(ULONG Value, ULONG Bits) {
    for (ULONG i = Bits; i-- > 0;) {
        Data((Value >> i) & 1);
        Clock(0);
        Wait(m_T);
        Clock(1);
        Wait(m_T);
    }
}

UCHAR CFlashSession::ReadBit() {
    Clock(0);
    Wait(m_T);
    Clock(1);
    Wait(m_T);
    const UCHAR lines = READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(m_Adapter->IoBase() + kRegGpioData)));
    return (lines & kLineData) ? 1 : 0;
}

void CFlashSession::EnterIcpMode() {
    Wait(m_T2);
    CommandBits(kEntryCode, 16);
    Wait(500);
}

void CFlashSession::SendIcpSetup() {
    Wait(m_T2);
    CommandBits(kSetupAddress, 16);
    Wait(m_T);
    CommandBits(kCommandWrite, 7);
    Wait(m_T);
    SetupDataBits(kSetupData, 8);
    // Stop bit 1: the frame ends.
    Wait(m_T2);
    Data(1);
    Clock(0);
    Wait(20);
    Clock(1);
    Wait(30);
}

ULONG CFlashSession::ProgramRomImage() {
    Wait(m_T2);
    Wait(m_T2);
    CommandBits(0, 16);
    Wait(m_T2);
    CommandBits(kCommandWrite, 7);
    Wait(m_T2);
    return ReadRomImage(TRUE);
}

ULONG CFlashSession::ReadRomImage(BOOLEAN Send) {
    PAGED_CODE();
    ULONG count = 0;
    Wait(m_T2);
    while (m_Position < m_Limit) {
        LARGE_INTEGER offset;
        offset.QuadPart = m_Position;
        m_IoStatus.Information = 0;
        ZwReadFile(m_File, NULL, NULL, NULL, &m_IoStatus, m_Image + m_Position, 1, &offset, NULL);
        if (m_IoStatus.Information == 0) break;
        if (Send) {
            Wait(m_T2);
            DataBits(m_Image[m_Position], 8);
            // Stop bit 0: another byte follows.
            Data(0);
            Clock(0);
            Wait(m_T2);
            Clock(1);
            Wait(m_T);
        }
        ++m_Position;
        ++count;
    }
    m_Position = 0;
    m_Limit = m_RomSize;
    return count;
}

NTSTATUS CFlashSession::VerifyRomImage(ULONG Count) {
    PAGED_CODE();
    ULONG n = 0;
    m_Adapter->ReadSetting(L"VerifyRomSize", &n);
    if (n == 0 || n > kMaxVerifySetting) n = Count;
    // Never compare past the image buffer.
    if (n > m_RomSize) n = m_RomSize;

    Direction(kDirectionMask);
    DataBits(0, 16);
    DataBits(kCommandRead, 7);
    for (ULONG i = 0; i < n; ++i) {
        Direction(kDirectionDataIn);
        UCHAR byte = 0;
        for (ULONG bit = 0; bit < 8; ++bit) byte = UCHAR(byte << 1 | ReadBit());
        const BOOLEAN same = m_Image == NULL || byte == m_Image[i];
        Direction(kDirectionMask);
        Data(0);
        Clock(0);
        Wait(20);
        Clock(1);
        if (!same) {
            KLEVRA_TRACE("flash: ROM byte 0x%04X reads 0x%02X, image has 0x%02X", i, byte, m_Image[i]);
            return STATUS_UNSUCCESSFUL;
        }
    }
    return STATUS_SUCCESS;
}

void CFlashSession::SendIcpHoldCommand() {
    Wait(m_T2);
    Wait(m_T2);
    // Address 0, command 0x26 and data byte 0 as one 31-bit field.
    HoldCommandBits(0, 16);
    HoldCommandBits(kCommandHold, 7);
    HoldCommandBits(0, 8);
    Wait(m_T2);
    Clock(0);
    Wait(3000 * m_T);
    Clock(1);
    Wait(500 * m_T);
}

bool IsPathSeparator(WCHAR c) {
    return c == L'\\' || c == L'/';
}

WCHAR Fold(WCHAR c) {
    return c >= L'a' && c <= L'z' ? WCHAR(c - L'a' + L'A') : c;
}

bool SameTextNoCase(const WCHAR *A, ULONG Length, const WCHAR *B) {
    ULONG i = 0;
    for (; i < Length; ++i)
        if (B[i] == 0 || Fold(A[i]) != Fold(B[i])) return false;
    return B[i] == 0;
}

// The object name of the image: the request's file name in the driver's folder. A path that
// names another folder, or a name that could leave the folder, gives FALSE.
BOOLEAN ImageObjectName(const FlashRequest *Request, WCHAR *Name, ULONG NameChars) {
    const WCHAR *path = Request->Path;
    ULONG length = 0;
    while (length < kFlashPathChars && path[length] != 0) ++length;
    if (length == kFlashPathChars || length == 0) return FALSE;
    ULONG file = length;
    while (file > 0 && !IsPathSeparator(path[file - 1])) --file;
    if (file > 0 && !SameTextNoCase(path, file - 1, FLASH_IMAGE_FOLDER)) return FALSE;
    const ULONG fileLength = length - file;
    if (fileLength == 0) return FALSE;
    bool dotsOnly = true;
    for (ULONG i = file; i < length; ++i) {
        if (path[i] == L':') return FALSE;
        if (path[i] != L'.') dotsOnly = false;
    }
    if (dotsOnly) return FALSE;
    const WCHAR folder[] = FLASH_IMAGE_FOLDER L"\\";
    const ULONG folderLength = sizeof(folder) / sizeof(WCHAR) - 1;
    if (folderLength + fileLength + 1 > NameChars) return FALSE;
    RtlCopyMemory(Name, folder, folderLength * sizeof(WCHAR));
    RtlCopyMemory(Name + folderLength, path + file, fileLength * sizeof(WCHAR));
    Name[folderLength + fileLength] = 0;
    return TRUE;
}

}  // namespace

NTSTATUS UpdateFlashRom(CAdapterCommon *Adapter, const FlashRequest *Request) {
    PAGED_CODE();
    if (Request == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG operation = Request->Operation;
    if (operation != kFlashProgram && operation != kFlashVerify && operation != kFlashHold)
        return STATUS_NOT_IMPLEMENTED;
    WCHAR name[kFlashPathChars + 32];
    if (!ImageObjectName(Request, name, sizeof(name) / sizeof(WCHAR))) {
        KLEVRA_TRACE("flash: image path refused; images come from %ls", FLASH_IMAGE_FOLDER);
        return STATUS_ACCESS_DENIED;
    }
    ULONG romSize = Adapter->MaxRomSize();
    if (romSize > kAddressableBytes) romSize = kAddressableBytes;

    NTSTATUS ntStatus = STATUS_SUCCESS;
    // Requests share the programming lines: one at a time.
    KeWaitForSingleObject(Adapter->FlashMutex(), Executive, KernelMode, FALSE, NULL);
    PUCHAR image = romSize != 0 ? static_cast<PUCHAR>(ExAllocatePoolWithTag(PagedPool, romSize, kFlashPoolTag)) : NULL;
    if (image == NULL) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(image, romSize);
    {
        CFlashSession session(Adapter, image, romSize);
        // The mode line is up while the image is opened, and comes down at the end whatever the
        // open gave.
        session.SetMode(TRUE);
        ntStatus = session.OpenImage(name);
        if (NT_SUCCESS(ntStatus)) {
            session.Wait(session.T2());
            session.EnterIcpMode();
            if (operation == kFlashProgram) {
                session.SendIcpSetup();
                session.ProgramRomImage();
                ntStatus = STATUS_SUCCESS;
            } else if (operation == kFlashVerify) {
                ntStatus = session.VerifyRomImage(session.ReadRomImage(FALSE));
            } else {
                session.SendIcpHoldCommand();
                ntStatus = STATUS_SUCCESS;
            }
            session.CloseImage();
            if (operation != kFlashProgram) {
                // A pulse on the mode line restarts the board's microcontroller.
                LARGE_INTEGER wait;
                wait.QuadPart = kModeToggleWait;
                session.SetMode(FALSE);
                KeDelayExecutionThread(KernelMode, FALSE, &wait);
                session.SetMode(TRUE);
                KeDelayExecutionThread(KernelMode, FALSE, &wait);
            }
        } else {
            KLEVRA_TRACE("flash: image %ls not opened: 0x%08X", name, ULONG(ntStatus));
            if (ntStatus != STATUS_FILE_TOO_LARGE && operation != kFlashVerify) ntStatus = STATUS_NOT_IMPLEMENTED;
        }
        session.SetMode(FALSE);
    }
    ExFreePoolWithTag(image, kFlashPoolTag);
Done:
    KeReleaseMutex(Adapter->FlashMutex(), FALSE);
    return ntStatus;
}
