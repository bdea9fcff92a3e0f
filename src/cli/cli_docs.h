#pragma once
// The console front end's manual page and shell completion, written from the same command
// table that main.cpp parses with, so neither can fall behind a new command.

#include <string>
#include <vector>

#include "cli/cli.h"

namespace orv::cli {

// The options every command takes (besides --help).
const std::vector<TCliOption>& GlobalOptions();

// orvane-cli(1) in roff.
std::string ManPage(const std::vector<TCliCommand>& commands, const std::string& version);

// A bash completion script for orvane-cli: command words, each command's options, file names
// after options that take a FILE or a DIR.
std::string BashCompletion(const std::vector<TCliCommand>& commands);

}  // namespace orv::cli
