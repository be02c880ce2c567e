// writeTags against TagLib writing the same fields (title, artist, album, year, genre, track) into
// the same files on tmpfs, our backup included: in place (the tag has room) and as a rewrite (a
// title too long for the room). Prints ours ÷ TagLib for each.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "BenchRatios.h"
#include "TempDir.h"
#include "library/TagWrite.h"
#include "media/MediaTools.h"

namespace {

fs::path gFolder;

struct Case {
    std::string name;
    fs::path original;
    bool rewrite;
};

TrackTags fieldsFor(int round, bool rewrite) {
    TrackTags t;
    t.title = (round % 2 ? "Titel A" : "Titel B") + std::string(rewrite ? 20000 : 0, 'x');
    t.artist = "Künstlerin";
    t.album = "Album";
    t.year = "2024";
    t.genre = "Jazz";
    t.trackNo = 3;
    return t;
}

void prepare(benchmark::State& state, const Case& c, const fs::path& file, int round) {
    if (!c.rewrite && round > 0) return;
    state.PauseTiming();
    fs::copy_file(c.original, file, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
}

void ours(benchmark::State& state, const Case& c) {
    const fs::path file = gFolder / ("ours-" + c.original.filename().string());
    int round = 0;
    for (auto _ : state) {
        prepare(state, c, file, round);
        // Backup names count at most 99 writes of one file within a second, and each write in the
        // same second tries the names before it: a fresh folder every 5 writes, as a user would write.
        const fs::path backups = gFolder / ("tag-backups-" + std::to_string(round / 5));
        const TrackTags t = fieldsFor(round++, c.rewrite);
        if (!writeTags(file, t, kTagTitle | kTagArtist | kTagAlbum | kTagYear | kTagGenre | kTagTrack, {}, backups)
                 .empty())
            state.SkipWithError("write failed");
    }
}

void taglib(benchmark::State& state, const Case& c) {
    const fs::path file = gFolder / ("taglib-" + c.original.filename().string());
    int round = 0;
    for (auto _ : state) {
        prepare(state, c, file, round);
        const TrackTags t = fieldsFor(round++, c.rewrite);
        TagLib::FileRef ref(file.c_str(), false);
        TagLib::Tag* tag = ref.tag();
        if (!tag) {
            state.SkipWithError("TagLib cannot open");
            return;
        }
        tag->setTitle(TagLib::String(t.title, TagLib::String::UTF8));
        tag->setArtist(TagLib::String(t.artist, TagLib::String::UTF8));
        tag->setAlbum(TagLib::String(t.album, TagLib::String::UTF8));
        tag->setYear(2024);
        tag->setGenre(TagLib::String(t.genre, TagLib::String::UTF8));
        tag->setTrack(3);
        if (!ref.save()) state.SkipWithError("TagLib save failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // tmpfs, so the disk does not decide the figure.
    const fs::path shm = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    ::setenv("TMPDIR", shm.c_str(), 1);
    TempDir dir;
    gFolder = dir.path();
    media::makeSignal(dir.path() / "sig.wav", {120.0, 44100, 2, 16});
    const std::string s = (dir.path() / "sig.wav").string();
    media::mustRun({"lame", "--quiet", "-b", "192", s, (dir.path() / "track.mp3").string()});
    media::mustRun({"eyeD3", "--quiet", "--to-v2.4", "-t", "Alt", "-a", "Alt", (dir.path() / "track.mp3").string()});
    media::mustRun(
        {"flac", "-s", "-f", "--padding=8192", "-T", "TITLE=Alt", s, "-o", (dir.path() / "track.flac").string()});
    fs::remove(dir.path() / "sig.wav");
    std::vector<Case> cases;
    for (const char* format : {"mp3", "flac"})
        for (const bool rewrite : {false, true})
            cases.push_back({std::string(format) + (rewrite ? "/rewrite" : "/in-place"),
                             dir.path() / (std::string("track.") + format), rewrite});
    std::vector<RatioPair> pairs;
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(("writeTags/" + c.name).c_str(), [c](benchmark::State& s) { ours(s, c); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5);
        benchmark::RegisterBenchmark(("taglib/" + c.name).c_str(), [c](benchmark::State& s) { taglib(s, c); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5);
        pairs.push_back({"writeTags/" + c.name, "taglib/" + c.name, "writeTags " + c.name + " vs TagLib"});
    }
    return runWithRatios(argc, argv, pairs);
}
