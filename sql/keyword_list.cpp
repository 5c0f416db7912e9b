#include "sql/keyword_list.h"

namespace sql {

const std::string_view kSqlKeywordLiteral =
    "ADD, EXIT, PRIMARY, ALL, FETCH, PRINT, ALTER, FILE, PRIVILEGES, AND, FILLFACTOR, PROC, "
    "ANY, FLOPPY, PROCEDURE, AS, FOR, PROCESSEXIT, ASC, FOREIGN, PUBLIC, AUTHORIZATION, "
    "FREETEXT, RAISERROR, AVG, FREETEXTTABLE, READ, BACKUP, FROM, READTEXT, BEGIN, FULL, "
    "RECONFIGURE, BETWEEN, GOTO, REFERENCES, BREAK, GRANT, REPEATABLE, BROWSE, GROUP, "
    "REPLICATION, BULK, HAVING, RESTORE, BY, HOLDLOCK, RESTRICT, CASCADE, IDENTITY, RETURN, "
    "CASE, IDENTITY_INSERT, REVOKE, CHECK, IDENTITYCOL, RIGHT, CHECKPOINT, IF, ROLLBACK, "
    "CLOSE, IN, ROWCOUNT, CLUSTERED, INDEX, ROWGUIDCOL, COALESCE, INNER, RULE, COLUMN, "
    "INSERT, SAVE, COMMIT, INTERSECT, SCHEMA, COMMITTED, INTO, SELECT, COMPUTE, IS, "
    "SERIALIZABLE, CONFIRM, ISOLATION, SESSION_USER, CONSTRAINT, JOIN, SET, CONTAINS, KEY, "
    "SETUSER, CONTAINSTABLE, KILL, SHUTDOWN, CONTINUE, LEFT, SOME, CONTROLROW, LEVEL, "
    "STATISTICS, CONVERT, LIKE, SUM, COUNT, LINENO, SYSTEM_USER, CREATE, LOAD, TABLE, CROSS, "
    "MAX, TAPE, CURRENT, MIN, TEMP, CURRENT_DATE, MIRROREXIT, TEMPORARY, CURRENT_TIME, "
    "NATIONAL , TEXTSIZE, CURRENT_TIMESTAMP, NOCHECK, THEN, CURRENT_USER, NONCLUSTERED, TO, "
    "CURSOR, NOT, TOP, DATABASE, NULL, TRAN, DBCC, NULLIF, TRANSACTION, DEALLOCATE, OF, "
    "TRIGGER, DECLARE, OFF, TRUNCATE, DEFAULT, OFFSETS, TSEQUAL, DELETE, ON, UNCOMMITTED, "
    "DENY, ONCE, UNION, DESC, ONLY, UNIQUE, DISK, OPEN, UPDATE, DISTINCT, OPENDATASOURCE, "
    "UPDATETEXT, DISTRIBUTED, OPENQUERY, USE, DOUBLE, OPENROWSET, USER, DROP, OPTION, VALUES, "
    "DUMMY, OR, VARYING, DUMP, ORDER, VIEW, ELSE, OUTER, WAITFOR, END, OVER, WHEN, ERRLVL, "
    "PERCENT, WHERE, ERROREXIT, PERM, WHILE, ESCAPE, PERMANENT, WITH, EXCEPT, PIPE, WORK, "
    "EXEC, PLAN, WRITETEXT, EXECUTE, PRECISION, EXISTS, PREPARE";

std::vector<text::AnsiString> SplitKeywordLiteral(std::string_view literal) {
  std::vector<text::AnsiString> items;
  text::AnsiString item;
  bool ended = false;  // a blank or control character closed the current item
  auto flush = [&] {
    if (!item.empty()) items.push_back(item);
    item.clear();
    ended = false;
  };
  for (const char c : literal) {
    const auto code = static_cast<unsigned char>(c);
    if (c == ',') {
      flush();
    } else if (code >= 1 && code <= 32) {
      if (!item.empty()) ended = true;
    } else {
      if (ended) flush();
      item += c;
    }
  }
  flush();
  return items;
}

const std::vector<text::AnsiString>& SqlKeywordList() {
  static const std::vector<text::AnsiString> list = SplitKeywordLiteral(kSqlKeywordLiteral);
  return list;
}

}  // namespace sql
