/*
 * Registers commands under unique names and looks them up by name.
 */
#include "shell/command_table.hpp"

#include <stdexcept>

namespace kestrix::shell {

void CommandTable::add(Command command) {
  // The name is copied before command is moved; a duplicate throws and the first registration
  // stays.
  auto name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace kestrix::shell
