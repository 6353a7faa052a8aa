// A windowless object the user moves: its picture over a coloured disc, with sound-wave arcs on
// both sides and its label above.
#pragma once
#include "base_obj.h"

class CMoveObj : public CBaseObj {
public:
    // The label comes later through SetText.
    explicit CMoveObj(CString label);
    ~CMoveObj() override;

    void SetWavesVisible(BOOL bVisible) { m_bWavesVisible = bVisible; }
    void SetWaveCount(int count) { m_nWaveCount = count; }
    void SetLabelVisible(BOOL bVisible) { m_bLabelVisible = bVisible; }
    // Replaces the label text.
    void SetLabel(CString text) { SetText(text); }
    void Draw(CDC *pDC);

private:
    BOOL m_bWavesVisible;
    int m_nWaveCount;
    BOOL m_bLabelVisible;
};
