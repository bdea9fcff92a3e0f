#pragma once
// The console front end's help, manual page and shell completion, written from the same
// command table that main.cpp parses with, so none of them can fall behind a command.

#include <string>
#include <vector>

#include "cli/cli.h"

namespace orv::cli {

// The options every command takes (besides --help).
const std::vector<TCliOption>& GlobalOptions();

// The options every command takes, as the help lists them.
std::string GlobalOptionsHelp();

// What every command's help says of SERVER, passwords, messages, --json and exit statuses.
std::string ServerHelp();

// One command's help: its usage lines, summary, arguments (with what each names, and
// whether it survives a delete) and its options.
std::string CommandHelp(const TCliCommand& command);

// `text` in lines of at most `width` columns, the lines after the first indented by `indent`.
std::string Wrapped(const std::string& text, size_t indent, size_t width);

// orvane-cli(1) in roff.
std::string ManPage(const std::vector<TCliCommand>& commands, const std::string& version);

// A bash completion script for orvane-cli: command words, each command's options, the
// words of its choices, file names after options and arguments that take a FILE or a DIR.
std::string BashCompletion(const std::vector<TCliCommand>& commands);

}  // namespace orv::cli
