/*
 * Builds the command table by passing one local table through each family's registration function
 * in turn; if two families used the same name, the later handler would win.
 */
#include "commands/all_commands.h"

namespace quiren {

CommandTable build_command_table() {
  CommandTable table;
  register_file_commands(table);
  register_settings_commands(table);
  register_metadata_commands(table);
  register_tree_commands(table);
  register_shell_commands(table);
  register_export_commands(table);
  register_theme_commands(table);
  register_search_commands(table);
  register_csv_commands(table);
  register_text_commands(table);
  register_data_view_commands(table);
  register_json_window_commands(table);
  return table;
}

}  // namespace quiren
