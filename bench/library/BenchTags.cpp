// readTags per file against TagLib on the same tagged files (warm cache), both reading title,
// artist, album, year, genre, track number and duration. Prints ours ÷ TagLib per format.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "BenchRatios.h"
#include "TempDir.h"
#include "library/Tags.h"
#include "media/MediaTools.h"

namespace {

// Each entry is both the file extension made by makeFiles and the benchmark suffix, so a format
// added here also needs a file made in makeFiles, or fileFor names a file that does not exist.
const std::vector<std::string> kFormats = {"mp3", "flac", "ogg", "opus", "m4a", "wav"};
// Set by main to its own TempDir before makeFiles and before any benchmark runs; fileFor
// dereferences it, so it must not be used earlier.
TempDir* gDir = nullptr;

// For example, fileFor("m4a") gives the temporary folder joined with "track.m4a".
fs::path fileFor(const std::string& f) {
    return gDir->path() / ("track." + f);
}

// The WAV made first is the input to every encoder and is also the "wav" case itself, which gets
// no tags; the cover JPEG goes into the mp3, flac, opus and m4a files, while oggenc gets none.
void makeFiles() {
    const fs::path wav = fileFor("wav");
    media::makeSignal(wav, {30.0, 44100, 2, 16});
    const fs::path jpg = gDir->path() / "cover.jpg";
    media::makePicture(jpg);
    const std::string s = wav.string();
    // The title "Titel" here, and in every other encoder call, is the value ours() checks on each
    // iteration; "3/12" gives the track number together with the total.
    media::mustRun({"lame",   "--quiet", "-V",    "2",          "--tt",        "Titel", "--ta",
                    "Artist", "--tl",    "Album", "--ty",       "2020",        "--tn",  "3/12",
                    "--tg",   "Rock",    "--ti",  jpg.string(), "--add-id3v2", s,       fileFor("mp3").string()});
    media::mustRun({"flac", "-s", "-f", "--picture=3||||" + jpg.string(), "-T", "TITLE=Titel", "-T", "ARTIST=Artist",
                    "-T", "ALBUM=Album", "-T", "DATE=2020", "-T", "TRACKNUMBER=3", "-T", "GENRE=Rock", s, "-o",
                    fileFor("flac").string()});
    media::mustRun({"oggenc", "-Q", "-t", "Titel", "-a", "Artist", "-l", "Album", "-d", "2020", "-N", "3", "-G", "Rock",
                    s, "-o", fileFor("ogg").string()});
    media::mustRun({"opusenc", "--quiet", "--title", "Titel", "--artist", "Artist", "--album", "Album", "--date",
                    "2020", "--tracknumber", "3", "--genre", "Rock", "--picture", jpg.string(), s,
                    fileFor("opus").string()});
    // Input 0 is the WAV and input 1 the JPEG; mapping both and copying the picture stream with
    // the attached_pic disposition makes the m4a carry its cover like the other tagged formats.
    media::mustRun({"ffmpeg",
                    "-v",
                    "error",
                    "-y",
                    "-i",
                    s,
                    "-i",
                    jpg.string(),
                    "-map",
                    "0",
                    "-map",
                    "1",
                    "-c:a",
                    "aac",
                    "-c:v",
                    "copy",
                    "-disposition:v",
                    "attached_pic",
                    "-metadata",
                    "title=Titel",
                    "-metadata",
                    "artist=Artist",
                    "-metadata",
                    "album=Album",
                    "-metadata",
                    "date=2020",
                    "-metadata",
                    "track=3/12",
                    "-metadata",
                    "genre=Rock",
                    fileFor("m4a").string()});
}

// The title is checked on every iteration, so a reader that returns empty tags fails the run
// instead of looking fast; the wav file is exempt because none of its tags were written.
void ours(benchmark::State& state, const std::string& f) {
    const fs::path path = fileFor(f);
    for (auto _ : state) {
        TrackTags t = readTags(path);
        benchmark::DoNotOptimize(t);
        if (f != "wav" && t.title != "Titel") state.SkipWithError("title not read");
    }
}

void taglib(benchmark::State& state, const std::string& f) {
    const std::string path = fileFor(f).string();
    for (auto _ : state) {
        // Audio properties are read in Fast mode because ours also returns the duration; the file
        // is reopened on every iteration, just as readTags opens it from its path each time.
        TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Fast);
        if (file.isNull()) {
            state.SkipWithError("TagLib cannot open");
            return;
        }
        std::string title, artist, album, genre;
        unsigned year = 0, track = 0;
        int ms = 0;
        if (TagLib::Tag* tag = file.tag()) {
            // to8Bit(true) converts to UTF-8, so TagLib also pays for producing the same
            // std::string results that readTags returns.
            title = tag->title().to8Bit(true);
            artist = tag->artist().to8Bit(true);
            album = tag->album().to8Bit(true);
            genre = tag->genre().to8Bit(true);
            year = tag->year();
            track = tag->track();
        }
        if (file.audioProperties()) ms = file.audioProperties()->lengthInMilliseconds();
        // Consuming the title and a sum of the numeric fields keeps the compiler from dropping the
        // reads.
        benchmark::DoNotOptimize(title);
        benchmark::DoNotOptimize(year + track + unsigned(ms));
    }
}

}  // namespace

// The TempDir lives on main's stack until runWithRatios returns, so the files stay in place for
// every registered benchmark.
int main(int argc, char** argv) {
    TempDir dir;
    gDir = &dir;
    makeFiles();
    std::vector<RatioPair> pairs;
    for (const std::string& f : kFormats) {
        benchmark::RegisterBenchmark(("readTags/" + f).c_str(), [f](benchmark::State& s) { ours(s, f); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5);
        benchmark::RegisterBenchmark(("taglib/" + f).c_str(), [f](benchmark::State& s) { taglib(s, f); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5);
        // These names must match the registered names exactly, so that runWithRatios can pair each
        // readTags time with its TagLib time.
        pairs.push_back({"readTags/" + f, "taglib/" + f, "readTags " + f + " vs TagLib"});
    }
    return runWithRatios(argc, argv, pairs);
}
