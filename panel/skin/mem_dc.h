// An off-screen DC over a rectangle of a target DC: drawing happens in a bitmap of the
// rectangle's size, at coordinates relative to its top-left corner, and lands on the target in
// one copy when the object goes.
#pragma once
#include <afxwin.h>

class CMemDC : public CDC {
public:
    CMemDC(CDC *pTarget, RECT rect);
    ~CMemDC() override;
    CMemDC(const CMemDC &) = delete;
    CMemDC &operator=(const CMemDC &) = delete;

private:
    CBitmap *m_pBitmap;
    CBitmap *m_pOldBitmap;
    CDC *m_pTarget;
    RECT m_rect;
};
