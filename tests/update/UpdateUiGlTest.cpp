// The update notice in states 3 to 6 and the "Updates" section of the System page, drawn by the
// real interface under OpenGL with an Updater driven into each state against the loopback
// fixture server. Checked by pixels (the notice's corner and the section change the picture,
// English differs from German); the pictures stay in <build>/review/update for review.
#include <gtest/gtest.h>

// GLFW must not pull in the system GL header; glad provides the functions.
#define GLFW_INCLUDE_NONE
#include <cstdlib>
#include <thread>

#include <GLFW/glfw3.h>
#include <glad/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "UpdatePublisher.h"
#include "net/Http.h"
#include "platform/PngFile.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/Ui.h"
#include "update/Updater.h"

using namespace updatetest;

namespace {

// Renders the real interface offscreen through an invisible GLFW window with an OpenGL 4.1 core
// context, giving each frame a UiContext that points at the test's Settings and at an Updater or
// at none. Each scenario builds its own Updater with setup(), aimed at one folder published on the
// fixture server, and waitFor polls it into the wanted state. draw() then reads the last frame
// back as a top-down RGBA Picture and saves it as a PNG. Assertions compare the mean channel
// difference of screen regions against a picture drawn with no updater, or against the other
// language.
constexpr int kWidth = 640, kHeight = 400;

struct Picture {
    std::vector<uint8_t> rgba;  // top-down
    // Mean absolute channel difference inside x0..x1, y0..y1 (top-down pixel rows).
    double differenceTo(const Picture& other, int x0, int y0, int x1, int y1) const {
        // Sums |a-b| over the red, green and blue bytes only (c < 3, alpha skipped) and divides by
        // the count of summed values: a 10x10 region where 30 values differ by 100 gives 3000 /
        // 300 = 10. Both pictures must be kWidth x kHeight, and the region must be non-empty or
        // the divisor is zero.
        double total = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Row-major with 4 bytes per pixel: the green byte of pixel x=2, y=1 is at
                    // (1*640+2)*4+1 = 2569.
                    const size_t at = (size_t(y) * kWidth + size_t(x)) * 4 + size_t(c);
                    total += std::abs(int(rgba[at]) - int(other.rgba[at]));
                }
        return total / ((x1 - x0) * (y1 - y0) * 3.0);
    }
};

class UpdateUiGl : public ::testing::Test {
protected:
    // The context must be current before gladLoadGL resolves functions through glfwGetProcAddress,
    // and both must be done before Ui::init receives the window; a failed ASSERT here skips the
    // test body.
    void SetUp() override {
        ASSERT_EQ(http::initialize(), "");
        ASSERT_TRUE(glfwInit());
        // Frames render into this hidden window's default framebuffer, which glReadPixels reads
        // back.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window_ = glfwCreateWindow(kWidth, kHeight, "update test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        glfwMakeContextCurrent(window_);
        ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0);
        ui_ = std::make_unique<Ui>();
        ASSERT_TRUE(ui_->init(window_, 1.0f));
        // Pictures go to <build dir>/review/update, or to ./review/update when the variable is
        // unset.
        const char* build = std::getenv("PULSORIA_BUILD_DIR");
        review_ = fs::path(build ? build : ".") / "review" / "update";
        fs::create_directories(review_);
        // Every Updater's program file is this one in a fresh temporary folder, starting with the
        // old bytes.
        program_ = install_.path() / "pulsoria";
        writeBytes(program_, oldProgram_);
    }
    void TearDown() override {
        // German is restored so an English test cannot leak into the next one; the Ui is released
        // before the window it was initialised with, and GLFW is terminated last.
        setEnglishInterface(false);
        ui_.reset();
        if (window_) glfwDestroyWindow(window_);
        glfwTerminate();
    }

    // server_ must already be served; the folder selects which published manifest the Updater
    // checks.
    update::UpdaterSetup setup(const std::string& folder) const {
        update::UpdaterSetup s;
        s.manifestUrl = server_->url("/" + folder + "/manifest.json");
        s.programFile = program_;
        s.publicKey = publisher_.publicKey();
        return s;
    }

    // Draws `frames` frames and reads the last one back; with `scrollPage` the settings page is
    // scrolled to its end (where the Updates section is).
    Picture draw(update::Updater* updater, const std::string& name, bool scrollPage = false, int frames = 20) {
        Picture picture;
        // Several frames let the interface settle; frame n gets time n/30 s, so with 20 frames the
        // frame read back is at 19/30 s.
        for (int frame = 0; frame < frames; ++frame) {
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0.05f, 0.05f, 0.08f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            ui_->beginFrame();
            UiContext context;
            context.settings = &settings_;
            context.time = frame / 30.0;
            context.updater = updater;
            ui_->draw(context);
            // Applied each frame between draw and render to every window whose name contains
            // '##page_', so the page stays at its end even if its content height changes from
            // frame to frame.
            if (scrollPage) {
                for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
                    if (std::string_view(window->Name).find("##page_") != std::string_view::npos)
                        ImGui::SetScrollY(window, window->ScrollMax.y);
            }
            ui_->render();
        }
        glFinish();
        std::vector<uint8_t> bottomUp(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        picture.rgba.resize(bottomUp.size());
        // OpenGL returns rows bottom-up, so picture row y is read-back row kHeight-1-y: the top
        // row 0 comes from row 399.
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(bottomUp.begin() + ptrdiff_t(size_t(kHeight - 1 - y) * kWidth * 4), kWidth * 4,
                        picture.rgba.begin() + ptrdiff_t(size_t(y) * kWidth * 4));
        // A failed PNG write is recorded, but the picture is still returned for comparison.
        EXPECT_EQ(writePngFile(review_ / (name + ".png"), kWidth, kHeight, picture.rgba), "");
        return picture;
    }

    // Polls every 10 ms up to 1000 times (about 10 s) and returns the last snapshot even on
    // timeout, so the caller's ASSERT shows the state actually reached.
    static update::UpdateStatus waitFor(update::Updater& updater, int state) {
        for (int i = 0; i < 1000 && updater.statusSnapshot().state != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return updater.statusSnapshot();
    }

    GLFWwindow* window_ = nullptr;
    std::unique_ptr<Ui> ui_;
    Settings settings_;
    fs::path review_;
    Publisher publisher_;
    std::unique_ptr<FixtureServer> server_;
    TempDir install_;
    fs::path program_;
    const Bytes oldProgram_ = someBytes(20000, 1);
};

TEST_F(UpdateUiGl, NoticeInEveryStateItShowsIn) {
    const Bytes newProgram = someBytes(30000, 2);
    const uint64_t packed = publisher_.putPacked("good/p.zst", newProgram);
    const std::string changelog =
        R"(","changelog":"## [1.8.0] - 2026-09-01\n### Neu\n- Schnellere Updates\n### Behoben\n- Absturz beim Start",)";
    // Replaces the changelog value from manifestJson: at is the quote closing the field before it,
    // end is the quote closing the changelog value, and the spliced text reopens the field with a
    // multi-line changelog and closes it again with '",'.
    const auto manifest = [&](const std::string& url) {
        std::string text = manifestJson("1.8.0", {{"pulsoria", newProgram, url, packed, true, ""}});
        const size_t at = text.find(R"(","changelog":)");
        const size_t end = text.find(R"(",)", at + 3);
        return text.substr(0, at) + changelog + text.substr(end + 2);
    };
    publisher_.publish("good", manifest("p.zst"));
    publisher_.publish("hang", manifest("p.zst"));
    // This route never answers, so an install from 'hang' stays in kInstalling.
    publisher_.putRoute("hang/p.zst", R"({"silent": true})");
    publisher_.publish("gone", manifest("missing.zst"));
    server_ = publisher_.serve();

    const Picture none = draw(nullptr, "none");
    // The notice region is x 18..460, y 200..382 (bottom left); the control region x 480..640, y
    // 0..160 (top right) must stay as in the baseline.
    const int cornerX1 = 460, cornerY0 = kHeight - 200;
    const auto expectNotice = [&](const Picture& picture, const char* what) {
        EXPECT_GT(picture.differenceTo(none, 18, cornerY0, cornerX1, kHeight - 18), 4.0) << what;
        EXPECT_LT(picture.differenceTo(none, cornerX1 + 20, 0, kWidth, cornerY0 - 40), 1.0)
            << what;  // elsewhere unchanged
    };

    update::Updater available(setup("good"));
    available.check();
    ASSERT_EQ(waitFor(available, update::kAvailable).state, update::kAvailable);
    const Picture german = draw(&available, "toast-3-de");
    expectNotice(german, "available");
    setEnglishInterface(true);
    const Picture english = draw(&available, "toast-3-en");
    setEnglishInterface(false);
    // The same state in English must change the notice's pixels by more than 1.0 on average.
    EXPECT_GT(english.differenceTo(german, 18, cornerY0, cornerX1, kHeight - 18), 1.0);
    // A skipped version is not offered in the notice.
    settings_.update_skipped = available.statusSnapshot().versionCode;
    EXPECT_LT(draw(&available, "toast-3-skipped").differenceTo(none, 0, 0, kWidth, kHeight), 0.5);
    settings_.update_skipped = 0;

    update::Updater hanging(setup("hang"));
    hanging.check();
    ASSERT_EQ(waitFor(hanging, update::kAvailable).state, update::kAvailable);
    hanging.install();
    ASSERT_EQ(waitFor(hanging, update::kInstalling).state, update::kInstalling);
    expectNotice(draw(&hanging, "toast-4"), "installing");

    update::Updater installed(setup("good"));
    installed.check();
    waitFor(installed, update::kAvailable);
    installed.install();
    ASSERT_EQ(waitFor(installed, update::kInstalled).state, update::kInstalled);
    expectNotice(draw(&installed, "toast-5"), "installed");

    // The previous install left the new bytes in place; without the old bytes back, the 'gone'
    // install would have nothing to download and would end installed (as
    // NothingToDoStillEndsInstalledWithNoFiles shows) instead of failing.
    writeBytes(program_, oldProgram_);
    update::Updater failed(setup("gone"));
    failed.check();
    waitFor(failed, update::kAvailable);
    failed.install();
    ASSERT_EQ(waitFor(failed, update::kFailed).state, update::kFailed);
    expectNotice(draw(&failed, "toast-6"), "failed");
}

TEST_F(UpdateUiGl, UpdatesSectionInBothLanguages) {
    publisher_.publish("good", manifestJson("1.8.0", {{"pulsoria", someBytes(10, 3), "p.zst", 10, true, ""}}));
    server_ = publisher_.serve();
    update::Updater updater(setup("good"));
    updater.check();
    ASSERT_EQ(waitFor(updater, update::kAvailable).state, update::kAvailable);
    settings_.update_skipped = updater.statusSnapshot().versionCode;  // keeps the notice out of the picture

    ui_->openSettings(7);
    // 40 frames give the scrolled page time to settle; the picture without an updater is the
    // baseline the section must differ from.
    const Picture without = draw(nullptr, "section-none", true, 40);
    const Picture german = draw(&updater, "section-de", true, 40);
    setEnglishInterface(true);
    // English is left on here; TearDown switches it back.
    const Picture english = draw(&updater, "section-en", true, 40);
    EXPECT_GT(german.differenceTo(without, 0, 0, kWidth, kHeight), 0.5);
    EXPECT_GT(english.differenceTo(german, 0, 0, kWidth, kHeight), 0.5);
}

}  // namespace
