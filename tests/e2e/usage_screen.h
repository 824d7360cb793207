/*
 * Holds fixed help text as three string constants that are meant to be read in sequence: the
 * DOS-style screen, then the long options, then the shell tips. The second and third each open
 * with an empty line, so joining the pieces in that order needs no separator. Line ends differ
 * between them, CR LF in the first and bare LF in the other two, so a comparison has to treat each
 * piece in its own form. Being inline, the constants can be included from several sources and
 * still be one object each.
 */
#pragma once
// The usage screen as the program writes it on standard output, bell first.

#include <string>

namespace korvelin::e2e {

// Adjacent literals are joined with nothing between them, so each row must carry its own \r\n.
// Spaces before some line ends, as after "program." and "delimited form.", are part of the value,
// and trimming them changes what an exact comparison accepts.
inline const std::string kUsage =
    "\a"
    "KORVELIN.EXE -- A general ARC file utility that is independent of any\r\n"
    "compression/decompression program.  \r\n"
    "\r\n"
    "USAGE:     KORVELIN [arc_file_template]{.ARC} {opt. path/prefix} {/options}\r\n"
    "\r\n"
    "All options must be listed singly, each prefixed by a slash (\"/\") or dash\r\n"
    "(\"-\") character.  The {optional path/prefix} is used only for * options.\r\n"
    " T :  Test -- no deletions or file creations at all, just report.\r\n"
    " A :  Abbreviate existing ARC file(s) by trimming non-ARC bytes from end.\r\n"
    " L :  Output an ARC file Listing in space formatted form.\r\n"
    " , :  Output an ARC file Listing in COMMA delimited form.  \r\n"
    " I :* Creates individual ARC files from each file in an ARC file.\r\n"
    " P#:* Partitions an ARC file into # (in K-bytes) size files.\r\n"
    " DD:* Deletes duplicates FROM a directory.  Has priority over DA option.\r\n"
    " DA:* Deletes duplicates FROM THE ARC FILE, NOT A DIRECTORY.\r\n"
    " V :  Verify DA or DD deletion by asking (yes/no) before deleting each file. \r\n"
    " F :  Forces DA or DD deletion of matching filename even if there is a\r\n"
    "      mismatch in creation date, time, or file size.  \r\n"
    " S :  Search Subdirectories for files matching the arc_file template.\r\n"
    "\r\n"
    "Version 1.0\r\n";

/// What --help writes after the usage screen: UTF-8 with LF line ends.
inline const std::string kLongOptionsHelp =
    "\n"
    "Long options, anywhere among the parameters:\n"
    "  --help         this screen\n"
    "  --version      the version, one line\n"
    "  --json         one JSON object per line on standard output (JSON Lines)\n"
    "  --utf8         text in UTF-8 with LF line ends; no bells, screen clearing or tone\n"
    "  --keep-going   an archive that cannot be taken is named and passed over; status 1\n"
    "  --summary      at the end, one line on standard error with what the run did\n"
    "  --progress     show how far the run is on standard error at once, also off a terminal\n"
    "  --no-progress  never show how far the run is (on a terminal it shows after a second)\n";

/// What --help writes after the long options: how to give a DOS command line through a shell.
inline const std::string kShellTips =
    "\n"
    "Drives: KORVELIN_DRIVE_C=/srv/arcs korvelin 'C:\\*.ARC' /L\n"
    "Backslashes: put DOS paths in single quotes, as 'C:\\ARCS\\*.ARC'\n"
    "Options: give each singly with its own slash, as /DD/T (/DDT is /DD alone)\n";

}  // namespace korvelin::e2e
