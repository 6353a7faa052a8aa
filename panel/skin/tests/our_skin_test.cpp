// Our skin as installed beside the program: the windows' backgrounds and masks fit each other and
// shape the windows, every image the program's windows name is there and readable, and the layout
// files hold the positions the status panel reads.
#include <gtest/gtest.h>

#include "skin_dialog.h"
#include "skin_draw.h"
#include "skin_fixture.h"

namespace {

using skintest::kSkinRoot;
using skintest::SkinTest;

const UINT kTemplate = 7120;
// Registered by reference: the templates live as long as the tests.
const AfxDialogTemplate kSkinDialog{"Skin", WS_POPUP, 0, 0, 50, 50, {}};

class CSkinnedWindow : public CSkinDialog {
public:
    CSkinnedWindow(CString background, CString mask)
        : CSkinDialog(kTemplate, nullptr), m_background(background), m_mask(mask) {}

protected:
    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        SetSkin(m_background, m_mask);
        return TRUE;
    }

private:
    CString m_background, m_mask;
};

struct WindowSkin {
    const char *name;
    const char *background;
    const char *mask;
};

const WindowSkin kWindows[] = {
    {"MainDefault", "main.jpg", "Mask.bmp"},
    {"MainSorva", "SorvaUI\\main.jpg", "SorvaUI\\main_mask.bmp"},
    {"MainTrusk", "Trusk\\main.jpg", "Trusk\\main_mask.bmp"},
    {"StatusDefault", "Status\\StatusPanel.jpg", "Status\\StatusPanel_Mask.bmp"},
    {"StatusSorva", "SorvaUI\\Status\\StatusPanel_Red.jpg", "SorvaUI\\Status\\StatusPanel_Red_Mask.bmp"},
    {"StatusTrusk", "Trusk\\Status\\StatusPanel_Trusk.jpg", "Trusk\\Status\\StatusPanel_Trusk_Mask.bmp"},
    {"DialogSorva", "SorvaUI\\Dialog.jpg", "SorvaUI\\Dialog_Mask.bmp"},
    {"DialogTrusk", "Trusk\\Dialog.jpg", "Trusk\\Dialog_Mask.bmp"},
    {"ApplicationPanel", "Application\\ApplicationPanel.jpg", "Application\\ApplicationPanel_Mask.bmp"},
};

class OurSkinWindows : public SkinTest, public ::testing::WithParamInterface<WindowSkin> {};

TEST_P(OurSkinWindows, TheMaskFitsTheBackgroundAndRoundsTheWindow) {
    const WindowSkin &w = GetParam();
    AfxRegisterDialogTemplate(kTemplate, kSkinDialog);
    const CString root = kSkinRoot.c_str();
    Gdiplus::Bitmap *background = LoadImageFile(ResolveSkinFile(root + w.background));
    ASSERT_NE(background, nullptr);
    const int width = int(background->GetWidth()), height = int(background->GetHeight());

    user::ScriptMessageBoxAnswers({});
    CSkinnedWindow dlg(ResolveSkinFile(root + w.background), ResolveSkinFile(root + w.mask));
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    const COLORREF desktop = user::CaptureDesktop().Pixel(5, 5);
    user::Screenshot shot = Desktop(std::string("our_skin_") + w.name + ".png");
    EXPECT_TRUE(user::MessageBoxes().empty()) << "the mask loaded and the region was taken";
    EXPECT_EQ(dlg.GetSkinWidth(), width) << "the mask is as large as the background";
    EXPECT_EQ(dlg.GetSkinHeight(), height);

    // The rounded corners are cut; the middle is the background's own pixel.
    EXPECT_FALSE(dlg.GetWindowRegion()->PtInRegion(0, 0));
    EXPECT_FALSE(dlg.GetWindowRegion()->PtInRegion(width - 1, height - 1));
    EXPECT_TRUE(dlg.GetWindowRegion()->PtInRegion(width / 2, height / 2));
    EXPECT_EQ(shot.Pixel(20, 20), desktop);
    Gdiplus::Color middle;
    background->GetPixel(width / 2, height / 2, &middle);
    EXPECT_EQ(shot.Pixel(20 + width / 2, 20 + height / 2), middle.ToCOLORREF());
    delete background;
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Styles, OurSkinWindows, ::testing::ValuesIn(kWindows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SkinTest, EveryImageTheWindowsNameIsThere) {
    // Names as the program's windows build them, each with the size its layout gives it (0: any).
    struct Image {
        const char *path;
        int w, h;
    };
    const Image images[] = {
        {"subPanel_Black.png", 439, 197}, {"subPanel_Brown.png", 439, 197}, {"subPanel_Green.png", 439, 197},
        {"Common\\Btn1_Normal.png", 0, 0}, {"Common\\Btn1_Down.png", 0, 0}, {"Common\\Btn1_Disable.png", 0, 0},
        {"Common\\Btn1_Over.png", 0, 0}, {"Common\\Btn1_Power.png", 0, 0}, {"Common\\Btn3_Normal.png", 0, 0},
        {"Common\\Btn3_Click.png", 0, 0}, {"Common\\Btn3_Over.png", 0, 0}, {"Common\\Btn7_Normal.png", 0, 0},
        {"Common\\Btn7_Click.png", 0, 0}, {"Common\\Btn7_Over.png", 0, 0}, {"Common\\Btn5_Normal.png", 27, 27},
        {"Common\\Btn5_Down.png", 27, 27}, {"Common\\Btn5_Over.png", 27, 27}, {"Common\\IconClose_Normal.png", 0, 0},
        {"Common\\IconMinimize_Normal.png", 0, 0}, {"Common\\IconInfo_Normal.png", 0, 0},
        {"Common\\BtnMenuArrow_Up.png", 0, 0}, {"Common\\BtnMenuArrow_Down.png", 0, 0},
        {"Common\\Dialog.jpg", 0, 0}, {"Common\\Dialog2.jpg", 0, 0}, {"Common\\Dialog3.jpg", 0, 0},
        {"Common\\btnWheel_gray.png", 0, 0}, {"Common\\btnWheel_light.png", 0, 0},
        {"Common\\btnWheel_mute.png", 0, 0}, {"Common\\btnWheel_blue.png", 0, 0},
        {"Common\\BtnSVM_Normal.png", 46, 26}, {"Common\\BtnMute_Click.png", 46, 26},
        {"Common\\BtnMovie_Normal.png", 28, 28}, {"Common\\BtnMusic_Over.png", 28, 28},
        {"Common\\BtnGame_Click.png", 28, 28}, {"Common\\BtnHIFI_Normal.png", 28, 28},
        {"Common\\BtnHifi_Click.png", 28, 28}, {"Common\\BtnVorn_Normal.png", 28, 28},
        {"Common\\Btn8_Normal.png", 19, 20}, {"Common\\Btn8_Icon_Plus.png", 0, 0}, {"Common\\Btn11_Normal.png", 23, 22},
        {"Common\\CheckBox_Normal.png", 18, 18}, {"Common\\Checkbox_Checked.png", 18, 18},
        {"Common\\RadioBtn_Normal.png", 18, 18}, {"Common\\RadioBtn_Checked.png", 18, 18},
        {"Status\\VolumeStick_1.png", 0, 0}, {"Status\\VolumeStick_2.png", 0, 0}, {"Status\\Calvira_Line.png", 0, 0},
        {"Status\\Logo_db_dts-common.png", 0, 0}, {"Status\\Logo_dts.png", 0, 0}, {"Status\\title\\Q7.png", 0, 0},
        {"Status\\title\\Kesso_Nurel.png", 0, 0}, {"Convertor\\Blue_screen.jpg", 0, 0},
        {"Mixer\\Mute.png", 0, 0}, {"Mixer\\UnMute.png", 0, 0}, {"Mixer\\Advance_Click.png", 0, 0},
        {"Mixer\\Btn15_Normal.png", 0, 0}, {"Mixer\\Btn16_Over.png", 0, 0},
        {"Mixer\\Slider\\SliderPanel.png", 25, 98}, {"Mixer\\Slider\\SliderLED_Red.png", 0, 0},
        {"Mixer\\Slider\\ThumbBtn_V_Gray.png", 0, 0}, {"Mixer\\Slider\\master_balance.png", 40, 20},
        {"Info\\InfoPanel.jpg", 0, 0}, {"Info\\Brenta.png", 0, 0}, {"Info\\DB_PLIIx.png", 0, 0},
        {"Info\\dts_NeoPC.png", 0, 0}, {"HDMI\\LabelBg.png", 82, 20}, {"HDMI\\HDMI.png", 0, 0},
        {"HDMI\\Menu_AudioCard.jpg", 0, 0}, {"Kesso\\Btn4_Normal.png", 54, 22}, {"KESSO\\txtVideo_disable.png", 54, 22},
        {"KESSO\\Dialog.jpg", 480, 320}, {"KESSO\\subPanel.png", 445, 273},
        {"Application\\DVD_normal.png", 31, 31}, {"Application\\Midi_disable.png", 31, 31},
        {"Application\\icon_expand.png", 0, 0}, {"Melbrin\\btn1.png", 0, 0}, {"DSP\\List\\Icon_info.png", 0, 0},
        {"Dsp\\List\\Title_sub1.png", 0, 0}, {"DSP\\List\\Checkbox_big_1.png", 22, 22},
        {"DSP\\2xFunc\\Icon_03.png", 0, 0}, {"DSP\\2xFunc\\SliderThumbBtn_V_Over.png", 0, 0},
        {"DSP\\Shifter\\vert\\slidebar_dB_2.png", 0, 0}, {"DSP\\Shifter\\circle\\Thumb.png", 0, 0},
        {"DSP\\Shifter\\speaker\\speaker_Sub_base.png", 0, 0}, {"DSP\\Shifter\\speaker\\Head_1.png", 0, 0},
        {"SoundEffect\\SliderTrack_Blue.png", 0, 0}, {"SoundEffect\\EnvSize_3.bmp", 0, 0},
        {"SoundEffect\\Env4_click.png", 0, 0}, {"Karaoke\\IconFemale_Click.png", 0, 0},
        {"Voip\\AEC_On.png", 0, 0}, {"bass\\Durmond_BG.png", 244, 117}, {"bass\\Center_Large.png", 0, 0},
        {"Vorn30\\DemoBG.png", 0, 0}, {"SorvaUI\\Mode\\RaceBtn_Over.png", 31, 31},
        {"SorvaUI\\icon_Warning2.png", 0, 0}, {"Trusk\\checkbox_on.png", 0, 0},
        {"Trusk\\Info\\Brenta_logo.png", 0, 0}, {"SorvaUI\\Status\\VolumeStick_on.png", 0, 0},
    };
    const CString root = kSkinRoot.c_str();
    for (const Image &image : images) {
        Gdiplus::Bitmap *bitmap = LoadImageFile(root + image.path);
        EXPECT_NE(bitmap, nullptr) << image.path;
        if (!bitmap) continue;
        if (image.w) {
            EXPECT_EQ(int(bitmap->GetWidth()), image.w) << image.path;
            EXPECT_EQ(int(bitmap->GetHeight()), image.h) << image.path;
        }
        delete bitmap;
    }
}

TEST_F(SkinTest, TheLayoutFilesHoldTheStatusPanelsPositions) {
    struct Key {
        const char *file;
        const char *key;
        const char *value;
    };
    const Key keys[] = {
        {"Position.ini", "STATUS_PANEL_EXPAND_Y", "253"},
        {"Position.ini", "STATUS_PANEL_OFFSET", "7,11"},
        {"Status\\Position.ini", "VOLUME_POS", "83,90"},
        {"Status\\Position.ini", "OUTPUT_DEVICE_POS", "120,206"},
        {"Status\\Position.ini", "APP_MODE_POS", "120,236"},
        {"Status\\Position.ini", "SPECTRUM_POS", "170,48,490,235"},
    };
    for (const Key &k : keys) {
        char value[64] = {};
        GetPrivateProfileStringA("POS", k.key, "", value, sizeof value, (kSkinRoot + k.file).c_str());
        EXPECT_STREQ(value, k.value) << k.file << " " << k.key;
    }
    char value[64] = {};
    GetPrivateProfileStringA("POS", "SPECTRUM_POS", "", value, sizeof value, (kSkinRoot + "Status\\Position.ini").c_str());
    RECT spectrum = ParseRectString(value);
    EXPECT_EQ(spectrum.right - spectrum.left, 320);
}

}  // namespace
