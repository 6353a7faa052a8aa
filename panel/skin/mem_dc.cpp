#include "mem_dc.h"

CMemDC::CMemDC(CDC *pTarget, RECT rect) : m_pBitmap(new CBitmap), m_pOldBitmap(nullptr), m_pTarget(pTarget), m_rect(rect) {
    CreateCompatibleDC(pTarget);
    m_pBitmap->CreateCompatibleBitmap(pTarget, rect.right - rect.left, rect.bottom - rect.top);
    m_pOldBitmap = SelectObject(m_pBitmap);
}

CMemDC::~CMemDC() {
    m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, this, 0, 0,
                      SRCCOPY);
    SelectObject(m_pOldBitmap);
    delete m_pBitmap;
    DeleteDC();
}
