// The messages of the value stack, the evaluator and the executor, and the
// built-ins' shared argument message (Shift-JIS). log_error them with "%s" or,
// for those with a conversion, as the format.
#pragma once

enum ExecMessageId {
  // value stack and built-in calls
  MSG_TOO_MANY_ARGS,       // %lu/%lu: given, maximum
  MSG_TOO_FEW_ARGS,        // %lu/%lu: given, minimum
  MSG_STACK_EMPTY,
  MSG_STACK_OVERFLOW,
  MSG_ARG_TYPE,
  MSG_BUILTIN_MISSING,     // %s: the built-in's name
  // built-ins
  MSG_VALUE_NOT_PERMITTED,  // msgbox flags
  MSG_TOO_MANY_ITEMS,       // slctbox above 32 items
  MSG_NO_HEAP,              // slctbox allocations
  MSG_WRONG_WINDOWS,        // autologon on the Windows 95 family
  MSG_PATH_TOO_LONG,        // rmvdir and wexec's clean-up
  // expressions
  MSG_SYNTAX,
  MSG_RPAREN_MISSING,
  MSG_TOO_MANY_NODES,
  MSG_NESTING_TOO_DEEP,
  MSG_BAD_OPERATION,
  MSG_TYPE_MISMATCH,
  MSG_UNKNOWN_TYPE,
  MSG_CALL_IN_DECLARATION,
  MSG_DIVIDE_BY_ZERO,
  MSG_STRING_TOO_LONG,
  MSG_ARRAY_RANGE,
  MSG_NOT_ASSIGNABLE,
  MSG_NOT_DECLARED,        // %s: the variable's name
  // statements
  MSG_TOO_MANY_RBRACES,
  MSG_TOO_FEW_RBRACES,
  MSG_DECLARATION_NOT_AT_HEAD,
  MSG_STATEMENT_END,
  MSG_ELSE_WITHOUT_IF,
  MSG_BREAK_WITHOUT_LOOP,
  MSG_CONTINUE_WITHOUT_LOOP,
  MSG_DECLARATION_1,
  MSG_DECLARATION_2,
  MSG_ARRAY_SIZE_NOT_NUMBER,
  MSG_ARRAY_SIZE_NOT_POSITIVE,
  MSG_ARRAY_DECLARATION,
  MSG_ARRAY_ONE_DIMENSION,
  MSG_LPAREN_REQUIRED,
  MSG_RPAREN_REQUIRED,
  MSG_SEMICOLON_REQUIRED,
  MSG_FOR_INITIALISATION,
  MSG_FOR_EXPRESSION,
  MSG_SKIP_BRACE,
  MSG_SKIP_LPAREN,
  MSG_SKIP_RPAREN,
  // statement nesting
  MSG_STATEMENT_NESTING_TOO_DEEP,
  EXEC_MSG_COUNT
};

const char* exec_message(ExecMessageId id);

// Logs message `id`, which has no conversion, and returns 0 (failure), so that
// a failing step can end with `return fail(MSG_...)`.
int fail(ExecMessageId id);
