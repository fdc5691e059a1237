#pragma once
#include "bridge/command_table.h"

namespace quiren {

// One registration function per command family; each adds its commands to the table.
void register_file_commands(
    CommandTable& table);  // open_file, parse_screenplay, open_welcome, open_file_as, detect_encoding
void register_settings_commands(CommandTable& table);  // list_formats, get_settings, update_settings, set_vibrancy
// get_file_metadata, record_file_open, get_recent_files, get_pinned_files, toggle_pin, forget_library_entry,
// get_sidecar, save_sidecar
void register_metadata_commands(CommandTable& table);
void register_tree_commands(CommandTable& table);         // scan_directory
void register_shell_commands(CommandTable& table);        // reveal_in_finder, get_home_dir
void register_export_commands(CommandTable& table);       // export_html, print_document, export_epub, export_quiren,
                                                          // import_quiren
void register_theme_commands(CommandTable& table);        // get_custom_themes, save_custom_themes
void register_search_commands(CommandTable& table);       // search_workspace
void register_data_view_commands(CommandTable& table);    // json_file_order
void register_csv_commands(CommandTable& table);          // csv_open, csv_rows
void register_json_window_commands(CommandTable& table);  // json_open, json_lines, json_locate, json_search,
                                                          // json_node, json_find_path
void register_text_commands(CommandTable& table);         // text_open, text_lines, text_search

// The full table every host installs.
CommandTable build_command_table();

}  // namespace quiren
