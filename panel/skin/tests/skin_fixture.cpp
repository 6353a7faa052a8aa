#include "skin_fixture.h"

namespace skintest {

std::string BmpBytes(int w, int h, const std::function<COLORREF(int, int)> &colour) {
    std::string rows;
    const int stride = (w * 3 + 3) / 4 * 4;
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            COLORREF c = colour(x, y);
            row += char(GetBValue(c));
            row += char(GetGValue(c));
            row += char(GetRValue(c));
        }
        row.resize(size_t(stride), '\0');
        rows += row;
    }
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "BM" + le32(uint32_t(54 + rows.size())) + le32(0) + le32(54) + le32(40) + le32(uint32_t(w)) +
           le32(uint32_t(h)) + le16(1) + le16(24) + le32(0) + le32(uint32_t(rows.size())) + le32(2835) + le32(2835) +
           le32(0) + le32(0) + rows;
}

BEGIN_MESSAGE_MAP(CPaintProbe, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CPaintProbe::CreateAt(int x, int y, int w, int h) {
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW), HBRUSH(::GetStockObject(WHITE_BRUSH)));
    return CreateEx(0, cls, "Probe", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
}

void CPaintProbe::OnPaint() {
    CPaintDC dc(this);
    ++paints;
    if (paint) paint(&dc);
}

void SkinTest::SetUp() {
    UserModeTest::SetUp();
    context_ = std::make_unique<win32::ProcessContext>(kProgramFolder + "Tonvale.exe");
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
    ASSERT_TRUE(paneltest::InstallSkin(Host(kProgramFolder + "Skin")));
    theApp.m_strProgramFolder = kProgramFolder.c_str();
    theApp.m_strDefaultSkinRoot = kSkinRoot.c_str();
    theApp.m_strSkinRoot = kSkinRoot.c_str();
    theApp.m_dScaleX = 1.0;
    theApp.m_dScaleY = 1.0;
    theApp.m_nDpi = 96;
}

void SkinTest::TearDown() {
    for (HANDLE process : programs_) CloseHandle(process);
    programs_.clear();
    Gdiplus::GdiplusShutdown(gdiplus_);
    context_.reset();
    win32::ResetUserMode();
    user::ResetWindowing();
    UserModeTest::TearDown();
}

HWND SkinTest::WaitForWindow(const char *cls, const char *title, int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
        if (HWND hwnd = ::FindWindowA(cls, title)) return hwnd;
        RunFor(10);
    }
    return nullptr;
}

HANDLE SkinTest::StartProgram(const std::string &file, std::function<int()> body) {
    const std::string path = kProgramFolder + file;
    win32::RegisterProgram(path, [body](HINSTANCE, LPSTR, int) { return body(); });
    std::string line = "\"" + path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) return NULL;
    if (info.hThread) CloseHandle(info.hThread);
    programs_.push_back(info.hProcess);
    return info.hProcess;
}

bool SkinTest::RunUntilEnded(HANDLE process, int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;
        RunFor(10);
    }
    return false;
}

user::Screenshot SkinTest::Desktop(const std::string &png_name) {
    user::RunUntilIdle();
    user::Screenshot shot = user::CaptureDesktop();
    shot.SavePng(kBinary + "/" + png_name);
    return shot;
}

}  // namespace skintest
