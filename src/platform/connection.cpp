#include "platform/connection.h"

#include "console/text_page.h"

namespace quelm {

ScreenSize CallerScreen(const Connection& connection, bool is_terminal, int terminal_columns,
                        int terminal_rows) {
  if (connection.columns > 0 || connection.rows > 0) {
    return {connection.columns > 0 ? connection.columns : kColumns,
            connection.rows > 0 ? connection.rows : kRows};
  }
  if (!is_terminal || terminal_columns <= 0 || terminal_rows <= 0) return {kColumns, kRows};
  if (connection.door && terminal_columns >= kColumns && terminal_rows == kRows - 1) {
    return {terminal_columns, kRows};
  }
  return {terminal_columns, terminal_rows};
}

}  // namespace quelm
