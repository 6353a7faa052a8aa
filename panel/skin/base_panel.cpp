#include "base_panel.h"

CBasePanel::CBasePanel() : m_pParent(NULL), m_bVisible(FALSE) {
    m_rect.left = m_rect.top = m_rect.right = m_rect.bottom = 0;
}

CBasePanel::~CBasePanel() {}

BOOL CBasePanel::Init(int left, int top, int right, int bottom, CWnd *pParent) {
    m_rect.left = left;
    m_rect.top = top;
    m_rect.right = right;
    m_rect.bottom = bottom;
    m_pParent = pParent;
    return TRUE;
}
