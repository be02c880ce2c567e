// The container parsers of the tag reader, pure functions over bytes already read from a file,
// so tests and fuzzers feed them directly. Each stops at the first length that points outside
// its bytes and keeps what it found so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "library/TagText.h"

// ---- ID3 and MPEG audio ----
// Bytes an ID3v2 tag at the start occupies (header, body, footer); 0 when `head` (10 bytes or
// more) does not start with one.
uint64_t id3v2TotalSize(std::string_view head);
// Versions 2.2 to 2.4 as taggers write them: unsynchronisation (whole tag or per frame), extended
// headers and the fields frame flags add are undone; compressed or encrypted frames are skipped.
void parseId3v2(std::string_view tag, TagCollector& c);
// Fills the fields the ID3v2 tag left empty from the last 128 bytes; false when no "TAG".
bool parseId3v1(std::string_view last128, TagCollector& c);
// Duration from the first Layer III frame in `search` (the bytes after the ID3v2 tag, starting at
// file offset `searchOffset`): Xing/Info or VBRI frame count, else the constant bit rate over
// the audio bytes of the file.
double mpegDuration(std::string_view search, uint64_t searchOffset, uint64_t fileSize, bool hasId3v1);
// The trimmed UTF-8 text of an ID3v2 text frame's data (encoding byte first).
std::string id3TextValue(std::string_view frameData);
// The front cover (else the first picture) of an ID3v2 tag.
std::string id3v2Cover(std::string_view tag);

// ---- Vorbis comments, FLAC, Ogg ----
void parseVorbisComments(std::string_view block, TagCollector& c);
void parseFlac(std::string_view head, TagCollector& c);
std::string flacCover(std::string_view head);
// A FLAC stream behind an ID3v2 tag: the FLAC blocks give the duration and the fields, the ID3
// tag fills only what they leave empty; the cover is a FLAC picture, else the ID3 one.
void parseFlacAfterId3(std::string_view id3Tag, std::string_view flacHead, TagCollector& c);
std::string flacAfterId3Cover(std::string_view id3Tag, std::string_view flacHead);
// A FLAC PICTURE block body → its picture type and data; false when malformed.
bool parseFlacPicture(std::string_view block, uint32_t& type, std::string& data);
// `head` from the start of the file, `tail` its last bytes.
void parseOgg(std::string_view head, std::string_view tail, TagCollector& c);
std::string oggCover(std::string_view head);
// True when `head` holds the stream's identification and comment packets whole (or the stream is
// neither Vorbis nor Opus), so reading further would change nothing.
bool oggHeadComplete(std::string_view head);

// ---- MP4 ----
// `moov` is the body of the top-level "moov" atom.
void parseMp4Moov(std::string_view moov, TagCollector& c);
std::string mp4Cover(std::string_view moov);

// ---- WAV ----
double wavDuration(std::string_view head);
