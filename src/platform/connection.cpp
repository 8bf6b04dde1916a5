#include "platform/connection.h"

#include "console/text_page.h"
#include "platform/page_window.h"

namespace quelm {

ScreenSize CallerScreen(const Connection& connection, bool is_terminal, int terminal_columns,
                        int terminal_rows) {
  if (connection.columns > 0 || connection.rows > 0) {
    return {connection.columns > 0 ? connection.columns : kColumns,
            connection.rows > 0 ? connection.rows : kRows};
  }
  const bool measured = is_terminal && terminal_columns > 0 && terminal_rows > 0;
  const int drop_file_rows = connection.drop_file_rows;
  if (drop_file_rows > 0 &&
      !(drop_file_rows == kWindowRows && measured && terminal_rows == kWindowRows)) {
    return {kColumns, drop_file_rows == kWindowRows ? kRows : drop_file_rows};
  }
  if (!measured) return {kColumns, kRows};
  return {terminal_columns, terminal_rows};
}

bool SizeWorthAsking(const Connection& connection) {
  return connection.door && connection.columns == 0 && connection.rows == 0 &&
         (connection.drop_file_rows == 0 || connection.drop_file_rows == kWindowRows);
}

int RowsShown(const Connection& connection, ScreenSize screen) {
  const ScreenSize smallest = SmallestScreen(connection);
  if (screen.columns < smallest.columns || screen.rows < smallest.rows) return 0;
  return screen.rows < kRows ? kWindowRows : kRows;
}

ScreenSize SmallestScreen(const Connection& connection) {
  return {kColumns, connection.door ? kWindowRows : kRows};
}

}  // namespace quelm
