// Every caption of the main window's volume buttons, of the DSP-function rows, of the control sets'
// reset buttons and of the environment page, in each language the program ships: the text, measured
// in the font it is drawn with as the drawing measures it, lies inside the box it is drawn in and
// inside its window, no other window covers it and no other caption of its page overlaps it; and on
// the desktop the columns of its first and last glyphs show the text's colour.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dsp_func_sdk.h"
#include "effect_wnd.h"
#include "environment_wnd.h"
#include "main_setting_fixture.h"
#include "row_dsp_func.h"
#include "shifter_ctrl_set.h"
#include "upmix_ctrl_set.h"
#include "x_skin_button.h"

namespace effecttest {
namespace {

struct Case {
    const char *language;  // the language file's code
    int output;            // the analog output: its rows are shown
};

// A caption as its window draws it, in the window's client coordinates.
struct Caption {
    std::string what;
    HWND window;
    RECT text;  // the measured text
    RECT box;   // where it is drawn; the text must stay inside
    COLORREF colour;
};

std::string Show(const RECT &r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

bool Inside(const RECT &inner, const RECT &outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool Overlap(const RECT &a, const RECT &b) {
    RECT both{};
    return ::IntersectRect(&both, &a, &b) != FALSE;
}

// The language file's texts in place of the fixture's English ones.
void LoadTexts(const char *language) {
    theApp.m_pTextMap->RemoveAll();
    std::ifstream file(std::string(KLEVRA_SOURCE_ROOT) + "/assets/language/TonvaleRes" + language + ".dll",
                       std::ios::binary);
    ASSERT_TRUE(file.good()) << language;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line.rfind("IDS_", 0) == 0)
            theApp.m_pTextMap->SetAt(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
    }
    ASSERT_GT(theApp.m_pTextMap->GetCount(), 200);
}

// Where DrawText puts a single line in that box and format, measured as DrawText measures it.
RECT DrawnText(HWND window, CFont *font, const CString &text, const RECT &box, UINT format) {
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, font->GetSafeHandle());
    RECT size{0, 0, 0, 0};
    ::DrawTextA(dc, text, -1, &size, (format & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    const LONG w = size.right, h = size.bottom;
    RECT r{box.left, box.top, box.left + w, box.top + h};
    if (format & DT_CENTER) ::OffsetRect(&r, (box.right - box.left - w) / 2, 0);
    if (format & DT_RIGHT) ::OffsetRect(&r, box.right - box.left - w, 0);
    if (format & DT_VCENTER) ::OffsetRect(&r, 0, (box.bottom - box.top - h) / 2);
    if (format & DT_BOTTOM) ::OffsetRect(&r, 0, box.bottom - box.top - h);
    return r;
}

// A pixel of the desktop at a point of a window's client area.
COLORREF PixelOf(const user::Screenshot &shot, HWND h, LONG x, LONG y) {
    POINT p{x, y};
    ::ClientToScreen(h, &p);
    return shot.Pixel(p.x, p.y);
}

// Where TextOut puts a text from that origin.
RECT WrittenText(HWND window, CFont *font, const CString &text, POINT at) {
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, font->GetSafeHandle());
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return RECT{at.x, at.y, at.x + size.cx, at.y + size.cy};
}

// Fails for each caption that leaves its box or its window, or that another window covers.
void ExpectInPlace(const Caption &c) {
    RECT client{};
    ::GetClientRect(c.window, &client);
    EXPECT_TRUE(Inside(c.text, c.box)) << c.what << ": text " << Show(c.text) << " box " << Show(c.box);
    EXPECT_TRUE(Inside(c.text, client)) << c.what << ": text " << Show(c.text) << " window " << Show(client);
    for (HWND child = ::GetWindow(c.window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) continue;
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(HWND_DESKTOP, c.window, reinterpret_cast<POINT *>(&r), 2);
        EXPECT_FALSE(Overlap(c.text, r)) << c.what << ": text " << Show(c.text) << " under child "
                                         << ::GetDlgCtrlID(child) << " " << Show(r);
    }
}

void ExpectApart(const std::vector<Caption> &page) {
    for (size_t i = 0; i < page.size(); ++i)
        for (size_t j = i + 1; j < page.size(); ++j)
            EXPECT_FALSE(page[i].window == page[j].window && Overlap(page[i].text, page[j].text))
                << page[i].what << " " << Show(page[i].text) << " overlaps " << page[j].what << " "
                << Show(page[j].text);
}

// Some pixel of those columns of the text shows its colour on the desktop.
bool Ink(const user::Screenshot &shot, const Caption &c, LONG from, LONG to) {
    for (LONG x = from; x < to; ++x)
        for (LONG y = c.text.top; y < c.text.bottom; ++y)
            if (paneltest::Near(PixelOf(shot, c.window, x, y), c.colour, 60)) return true;
    return false;
}

void ExpectInk(const user::Screenshot &shot, const Caption &c) {
    const LONG edge = 4;  // the glyphs' side bearings and the measured text's padding
    EXPECT_TRUE(Ink(shot, c, c.text.left, c.text.left + edge)) << c.what << ": no first glyph at " << Show(c.text);
    EXPECT_TRUE(Ink(shot, c, c.text.right - edge, c.text.right)) << c.what << ": no last glyph at " << Show(c.text);
}

class CaptionFit : public MainSettingTest, public ::testing::WithParamInterface<Case> {
protected:
    int Output() const override { return GetParam().output; }
    void SetUp() override {
        MainSettingTest::SetUp();
        if (HasFatalFailure()) return;
        LoadTexts(GetParam().language);
    }

    std::vector<Caption> MainWindowCaptions() {
        std::vector<Caption> out;
        CClientDC dc(main_);
        CFont font;
        EXPECT_TRUE(CTonvaleDlg::CreateCaptionFont(&font, &dc));
        const CString mute = PRIMARYLANGID(theApp.m_wPrimaryLanguage) == LANG_CHINESE
                                 ? theApp.GetResString("IDS_VOLUME_MUTE")
                                 : CString("Mute");
        const struct {
            const char *what;
            UINT id;
            CString text;
        } under[] = {{"automatic volume", IDC_MAIN_CALVIRA, theApp.GetResString("IDS_STATUS_CALVIRA")},
                     {"mute", IDC_MAIN_MUTE, mute}};
        // The mode caption's box is narrower than its text by design: the text only has to stay in the window.
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        out.push_back({"application mode", hwnd_,
                       DrawnText(hwnd_, &font, theApp.GetResString("IDS_STATUS_APPLICATION_MODE"),
                                 main_->GetAppModeCaptionRect(), DT_CENTER | DT_SINGLELINE),
                       client, theApp.m_crText});
        for (const auto &u : under) {
            const RECT box = main_->GetCaptionRectUnder(u.id);
            EXPECT_FALSE(::IsRectEmpty(&box)) << u.what;
            out.push_back({u.what, hwnd_, DrawnText(hwnd_, &font, u.text, box, DT_CENTER | DT_SINGLELINE), box,
                           theApp.m_crText});
        }
        return out;
    }

    // A row's place: its background strip across the 16-pixel band the list gives it.
    static RECT RowPlace(const CRowDspFunc &row) {
        const RECT band = row.GetRowRect();
        const RECT check = row.GetCheckRect(), title = row.GetTitleRect();
        return row.IsSelected() ? RECT{band.left, band.top, band.right, band.top + 16}
                                : RECT{check.left, band.top, title.right, band.top + 16};
    }

    // The shown rows; with `everyTitle`, also every function's title in a row of each look at the
    // first row's place (colourless: only measured).
    std::vector<Caption> RowCaptions(CWndListDspFunctions *list, bool everyTitle) {
        std::vector<Caption> out;
        CClientDC dc(list);
        for (int i = 0; i < list->GetRowCount(); ++i) {
            CRowDspFunc *row = list->GetRow(i);
            if (!row->IsEnabled()) continue;
            const COLORREF colour = !row->IsUsable()    ? RGB(0x50, 0x50, 0x50)
                                    : row->IsSelected() ? RGB(0xE6, 0xE6, 0xE6)
                                                        : RGB(0x1E, 0x1E, 0x1E);
            out.push_back({"row " + std::to_string(row->GetFuncId()), list->GetSafeHwnd(), row->GetTextRect(&dc),
                           RowPlace(*row), colour});
        }
        if (!everyTitle || list->GetRowCount() == 0) return out;
        const RECT first = list->GetRow(0)->GetRowRect();
        for (int id : {kDspFuncDolbyHeadphone, kDspFuncDolbyVirtualSpeaker, kDspFuncShifter, kDspFuncProLogicIIx,
                       kDspFuncDtsNeo}) {
            for (BOOL selected : {FALSE, TRUE}) {
                CRowDspFunc row;
                row.Init(list, first.left, first.top, first.left + 200, first.top + 16, id, kDspRowCheckBox);
                row.SetSelected(selected);
                out.push_back({"title " + std::to_string(id) + (selected ? " selected" : ""), list->GetSafeHwnd(),
                               row.GetTextRect(&dc), RowPlace(row), 0});
            }
        }
        return out;
    }

    std::vector<Caption> EnvironmentCaptions(CWndEnvironment *env) {
        std::vector<Caption> out;
        HWND h = env->GetSafeHwnd();
        CFont *font = env->GetPageFont();
        RECT client{};
        ::GetClientRect(h, &client);
        const CString prompt = theApp.GetResString("IDS_ENVIRONMENT_PROMPT");
        const CString sizePrompt = theApp.GetResString("IDS_ENVIRONMENT_SIZE_PROMPT");
        out.push_back({"environment prompt", h, WrittenText(h, font, prompt, env->GetPromptOrigin()), client,
                       theApp.m_crText});
        out.push_back({"size prompt", h, WrittenText(h, font, sizePrompt, env->GetSizePromptOrigin()), client,
                       theApp.m_crText});
        const struct {
            UINT id;
            const char *key;
        } sizes[] = {{IDC_ENV_SIZE_SMALL, "IDS_TIP_EFFECT_SMALL"},
                     {IDC_ENV_SIZE_MEDIUM, "IDS_TIP_EFFECT_MEDIUM"},
                     {IDC_ENV_SIZE_LARGE, "IDS_TIP_EFFECT_LARGE"}};
        for (const auto &s : sizes) {
            const RECT box = env->GetSizeLabelRect(s.id);
            out.push_back({std::string("label ") + s.key, h,
                           DrawnText(h, font, theApp.GetResString(s.key), box, DT_LEFT | DT_VCENTER | DT_SINGLELINE),
                           box, theApp.m_crText});
        }
        // The picture's own caption: the current size's text in its lower right corner.
        CRect inset = env->GetPictureRect();
        inset.DeflateRect(5, 5);
        const int size = env->GetCurrentSize();
        if (size >= 0 && size <= 2)
            out.push_back({"picture caption", h,
                           DrawnText(h, font, theApp.GetResString(sizes[size].key), inset,
                                     DT_RIGHT | DT_BOTTOM | DT_SINGLELINE),
                           inset, RGB(80, 80, 255)});
        return out;
    }
};

TEST_P(CaptionFit, EveryCaptionFitsItsPlaceAndShows) {
    ASSERT_NE(Open(), nullptr);
    CWndListDspFunctions *list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetRowCount(), 1);

    std::vector<Caption> main = MainWindowCaptions();
    for (const Caption &c : main) ExpectInPlace(c);
    ExpectApart(main);
    ExpectApart(RowCaptions(list, false));
    RECT listClient{};
    ::GetClientRect(list->GetSafeHwnd(), &listClient);
    for (const Caption &c : RowCaptions(list, true)) {
        ExpectInPlace(c);
        // The strip itself, with the rounded end the text stops short of, stays on the page.
        EXPECT_TRUE(Inside(c.box, listClient)) << c.what << ": strip " << Show(c.box) << " list " << Show(listClient);
    }

    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    const std::string name = std::string("captions_") + GetParam().language + "_" + std::to_string(GetParam().output);
    user::Screenshot shot = Desktop(name + "_main.png");
    for (const Caption &c : main) ExpectInk(shot, c);
    for (const Caption &c : RowCaptions(list, false)) ExpectInk(shot, c);

    CEffectWnd *tab = dynamic_cast<CEffectWnd *>(OpenTab(kTabEffect));
    ASSERT_NE(tab, nullptr);
    CWndEnvironment *env = tab->GetEnvironmentPage();
    ASSERT_NE(env, nullptr);
    const std::vector<Caption> environment = EnvironmentCaptions(env);
    for (const Caption &c : environment) ExpectInPlace(c);
    ExpectApart(environment);
    // The size prompt keeps clear of the radio buttons and the size picture too.
    const RECT sizePrompt = environment[1].text;
    for (UINT id : {IDC_ENV_SIZE_SMALL, IDC_ENV_SIZE_MEDIUM, IDC_ENV_SIZE_LARGE}) {
        RECT r{};
        ::GetWindowRect(env->GetButton(id)->GetSafeHwnd(), &r);
        ::MapWindowPoints(HWND_DESKTOP, env->GetSafeHwnd(), reinterpret_cast<POINT *>(&r), 2);
        EXPECT_FALSE(Overlap(sizePrompt, r)) << "size prompt " << Show(sizePrompt) << " over button " << id;
    }
    const RECT picture = env->GetPictureRect();
    EXPECT_FALSE(Overlap(sizePrompt, picture)) << "size prompt " << Show(sizePrompt) << " over the picture";

    ::RedrawWindow(env->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    shot = Desktop(name + "_environment.png");
    for (const Caption &c : environment) ExpectInk(shot, c);
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptionFit,
                         ::testing::Values(Case{"Enu", 0}, Case{"Enu", 1}, Case{"Deu", 0}, Case{"Deu", 1}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.language) + "Output" + std::to_string(info.param.output);
                         });

// The reset button of the control set a selected function shows beside its room.
struct ResetCase {
    const char *language;
    int function;
    UINT button;
};

// The upmix set shows its reset button.
class ResetCaptionFit : public StereoMusicMainSettingTest, public ::testing::WithParamInterface<ResetCase> {
protected:
    void SetUp() override {
        StereoMusicMainSettingTest::SetUp();
        if (HasFatalFailure()) return;
        LoadTexts(GetParam().language);
    }
};

TEST_P(ResetCaptionFit, TheCaptionFitsTheButtonAndShows) {
    ASSERT_NE(Open(), nullptr);
    Select(GetParam().function);
    if (HasFatalFailure()) return;
    auto *button = dynamic_cast<CxSkinButton *>(page_->GetDlgItem(GetParam().button));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsWindowVisible());
    CString text;
    button->GetWindowText(text);
    ASSERT_FALSE(text.IsEmpty());

    HWND h = button->GetSafeHwnd();
    CClientDC dc(button);
    CFont font;
    ASSERT_TRUE(button->CreateCaptionFont(&font, &dc));
    const RECT box = button->GetCaptionRect();
    const Caption caption{"reset " + std::string(text), h,
                          DrawnText(h, &font, text, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), box,
                          button->IsWindowEnabled() ? button->m_crText : button->m_crTextDisabled};
    ExpectInPlace(caption);

    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    const user::Screenshot shot = Desktop(std::string("reset_caption_") + GetParam().language + "_" +
                                          std::to_string(GetParam().function) + ".png");
    ExpectInk(shot, caption);
}

INSTANTIATE_TEST_SUITE_P(Languages, ResetCaptionFit,
                         ::testing::Values(ResetCase{"Enu", kDspFuncShifter, IDC_DSP_SHIFTER_BTN_RESET},
                                           ResetCase{"Enu", kDspFuncProLogicIIx, IDC_2X_RESET},
                                           ResetCase{"Deu", kDspFuncShifter, IDC_DSP_SHIFTER_BTN_RESET},
                                           ResetCase{"Deu", kDspFuncProLogicIIx, IDC_2X_RESET}),
                         [](const ::testing::TestParamInfo<ResetCase> &info) {
                             return std::string(info.param.language) + "Function" +
                                    std::to_string(info.param.function);
                         });

}  // namespace
}  // namespace effecttest
