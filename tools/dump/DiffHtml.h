// quorvane-dump diff --html: the comparison of two revisions as one
// self-contained HTML page (inline CSS, no script, nothing fetched), OLD and
// NEW side by side. A program pair shows its blocks aligned in two columns:
// blocks the same are counted, with the -U context blocks around each change
// named; moved blocks say where they went; added and removed blocks stand on
// their side alone; a changed block shows its records aligned, every record
// added, removed or changed marked by colour and by a sign (+, -, ~) so that
// the page reads the same printed in black and white. Records are shown as
// the text diff shows them (step, use, bytes in hex). Comment and parameter
// pairs are tables with the changed cells marked; a folder pair is one
// section per pair of files. The page carries only what changed and its
// context, so its size follows the changes, not the files.
//
// Each block operation is a <tbody> with data-op, data-old, data-new (and
// data-count for a run of same blocks), each record row of a changed block a
// <tr> with data-op, data-old, data-new (indexes within the block, from 0),
// as in the JSON of diff --json.
#pragma once

#include <string_view>

#include "common/ByteView.h"
#include "diff/Diff.h"
#include "kinds/Kinds.h"

namespace quorvane::dump {

class Out;

namespace diffhtml {

// The page's head (title naming both sides, the styles) and its end.
void Begin(Out& out, std::string_view oldName, std::string_view newName);
void End(Out& out);

// One section per pair of files.
void Program(Out& out, std::string_view oldName, std::string_view newName, const diff::ProgramSplit& older,
             const diff::ProgramSplit& newer, const diff::ProgramDiff& d, unsigned context);
void Comment(Out& out, std::string_view oldName, std::string_view newName, ByteView older, ByteView newer,
             const diff::CommentDiff& d);
// older and newer: the files as the parameter reader accepted them.
void Parameter(Out& out, std::string_view oldName, std::string_view newName, ByteView older, ByteView newer,
               const diff::ParameterDiff& d);
// Two files of a kind with the same bytes.
void Identical(Out& out, std::string_view oldName, std::string_view newName, FileKind kind);
// A file of a folder pair with no partner in the other folder.
void OnlyIn(Out& out, std::string_view folder, std::string_view name, FileKind kind, bool inOld);

}  // namespace diffhtml
}  // namespace quorvane::dump
