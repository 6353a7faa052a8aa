// The DSP switches remembered per output type: a record holds the five switches as they were when
// its output was left and writes them back when the output is chosen again. A list holds at most
// one record per type; the list page keeps one list per Windows channel setting.
#pragma once
#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>

enum OutputType {
    kOutputIllegal = 0x20,
    kOutputHeadphone = 0x100,
    kOutputTwoSpeakers = 0x101,
    kOutputFourSpeakers = 0x102,
    kOutputSixSpeakers = 0x103,
    kOutputEightSpeakers = 0x104,
    kOutputSpdifDdl = 0x200,
    kOutputSpdifDts = 0x201,
};

// Analog output index 0-4 to 0x100-0x104; anything else is illegal.
int OutputTypeFromAnalogIndex(int index);

class COutputDspStatus {
public:
    // One switch: whether the last driver access of it succeeded, and its value (0 off).
    struct Pair {
        BOOL ok;
        int value;
    };

    explicit COutputDspStatus(int type);
    virtual ~COutputDspStatus() {}

    static BOOL IsValidType(int type);
    int GetType() const { return m_nType; }
    // The five pairs, not the type.
    void CopyFrom(const COutputDspStatus &other);
    // FALSE only for the illegal type.
    BOOL readStatusFromDriver();
    BOOL writeStatusIntoDriver();

    int m_nType;
    Pair m_shifter;
    Pair m_prologicIIx;
    Pair m_dtsNeo;
    Pair m_dolbyHeadphone;
    Pair m_dolbyVirtualSpeaker;
};

class COutputDspStatusList {
public:
    COutputDspStatusList() {}
    virtual ~COutputDspStatusList() { RemoveAll(); }
    COutputDspStatusList(const COutputDspStatusList &) = delete;
    COutputDspStatusList &operator=(const COutputDspStatusList &) = delete;

    COutputDspStatus *Find(int type) const;
    BOOL ReadStatus(int type);
    BOOL WriteStatus(int type);
    // Copies into the record of the same type (FALSE; the caller keeps the given one) or takes
    // the given record (TRUE).
    BOOL AddOrReplace(COutputDspStatus *pStatus);
    void RemoveAll();
    INT_PTR GetCount() const { return m_arrStatus.GetSize(); }

private:
    CTypedPtrArray<CPtrArray, COutputDspStatus *> m_arrStatus;
};
