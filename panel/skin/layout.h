// The default rectangle in which the main window places its settings pages: one process-wide
// instance, deleted at exit.
#pragma once

class CLayout {
public:
    static CLayout *GetInstance();
    virtual ~CLayout() {}

    int m_nLeft;
    int m_nTop;
    int m_nRight;
    int m_nBottom;

private:
    CLayout() : m_nLeft(27), m_nTop(54), m_nRight(466), m_nBottom(251) {}
    static void Release();
};
