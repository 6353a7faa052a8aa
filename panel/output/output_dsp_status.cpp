#include "output_dsp_status.h"

#include "dsp_func_sdk.h"
#include "vt_log.h"

int OutputTypeFromAnalogIndex(int index) {
    return index >= 0 && index <= 4 ? kOutputHeadphone + index : kOutputIllegal;
}

COutputDspStatus::COutputDspStatus(int type)
    : m_nType(IsValidType(type) ? type : kOutputIllegal),
      m_shifter(),
      m_prologicIIx(),
      m_dtsNeo(),
      m_dolbyHeadphone(),
      m_dolbyVirtualSpeaker() {}

BOOL COutputDspStatus::IsValidType(int type) {
    return (type >= kOutputHeadphone && type <= kOutputEightSpeakers) || type == kOutputSpdifDdl ||
           type == kOutputSpdifDts;
}

void COutputDspStatus::CopyFrom(const COutputDspStatus &other) {
    m_shifter = other.m_shifter;
    m_prologicIIx = other.m_prologicIIx;
    m_dtsNeo = other.m_dtsNeo;
    m_dolbyHeadphone = other.m_dolbyHeadphone;
    m_dolbyVirtualSpeaker = other.m_dolbyVirtualSpeaker;
}

BOOL COutputDspStatus::readStatusFromDriver() {
    if (m_nType == kOutputIllegal) {
        VtLogPrintf("readStatusFromDriver -- Illegal output type (%x) , so return false \n", m_nType);
        return FALSE;
    }
    m_shifter.ok = CDSPFuncSDK::SetShifterState(FALSE, &m_shifter.value);
    m_prologicIIx.ok = CDSPFuncSDK::GetPrologicIIxState(&m_prologicIIx.value);
    m_dtsNeo.ok = CDSPFuncSDK::GetDTSNeoState(&m_dtsNeo.value);
    // The virtualisers belong to one output each: the other records leave their values alone.
    if (m_nType == kOutputHeadphone)
        m_dolbyHeadphone.ok = CDSPFuncSDK::SetDolbyHeadphoneState(FALSE, &m_dolbyHeadphone.value);
    else
        m_dolbyHeadphone.ok = FALSE;
    if (m_nType == kOutputTwoSpeakers)
        m_dolbyVirtualSpeaker.ok = CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &m_dolbyVirtualSpeaker.value);
    else
        m_dolbyVirtualSpeaker.ok = FALSE;
    return TRUE;
}

// Straight to the facade, without the list's interlocks; the shifter is remembered but never
// written back.
BOOL COutputDspStatus::writeStatusIntoDriver() {
    if (m_nType == kOutputIllegal) {
        VtLogPrintf("writeStatusIntoDriver -- Illegal output type (%x) , so return false \n", m_nType);
        return FALSE;
    }
    if (m_nType == kOutputHeadphone) {
        m_dolbyHeadphone.ok = CDSPFuncSDK::SetDolbyHeadphoneState(TRUE, &m_dolbyHeadphone.value);
        m_dolbyVirtualSpeaker.ok = FALSE;
    } else if (m_nType == kOutputTwoSpeakers) {
        m_dolbyVirtualSpeaker.ok = CDSPFuncSDK::SetDolbyVirtualSpeakerState(TRUE, &m_dolbyVirtualSpeaker.value);
        m_dolbyHeadphone.ok = FALSE;
    } else {
        m_dolbyHeadphone.ok = FALSE;
        m_dolbyVirtualSpeaker.ok = FALSE;
    }
    m_prologicIIx.ok = CDSPFuncSDK::SetPrologicIIxState(TRUE, &m_prologicIIx.value);
    m_dtsNeo.ok = CDSPFuncSDK::SetDTSNeoState(TRUE, &m_dtsNeo.value);
    return TRUE;
}

COutputDspStatus *COutputDspStatusList::Find(int type) const {
    for (INT_PTR i = 0; i < m_arrStatus.GetSize(); ++i)
        if (m_arrStatus[i]->GetType() == type) return m_arrStatus[i];
    return NULL;
}

BOOL COutputDspStatusList::ReadStatus(int type) {
    COutputDspStatus *status = Find(type);
    return status ? status->readStatusFromDriver() : FALSE;
}

BOOL COutputDspStatusList::WriteStatus(int type) {
    COutputDspStatus *status = Find(type);
    if (!status) return FALSE;
    status->writeStatusIntoDriver();
    return TRUE;
}

BOOL COutputDspStatusList::AddOrReplace(COutputDspStatus *pStatus) {
    if (COutputDspStatus *existing = Find(pStatus->GetType())) {
        existing->CopyFrom(*pStatus);
        return FALSE;
    }
    m_arrStatus.Add(pStatus);
    return TRUE;
}

void COutputDspStatusList::RemoveAll() {
    for (INT_PTR i = 0; i < m_arrStatus.GetSize(); ++i) delete m_arrStatus[i];
    m_arrStatus.RemoveAll();
}
