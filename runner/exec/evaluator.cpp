// Expression evaluator: the parser (one routine per precedence level, driven
// by the level table) builds the tree in the node array; evaluate_node walks it.
//
// String results. Every node whose value is a text made during the walk (a
// concatenation, the result of a built-in, a folder constant) keeps that text
// in its own 256-byte slot, indexed like the node. Each node is evaluated once
// per expression, so no two values alive in one expression share a slot, and
// a concatenation never writes into one of its operands. The slots stay valid
// until the next expression starts, by which time the consumer has taken the
// result.
#include "evaluator.h"

#include <cstring>

#include "../frontend/operators.h"
#include "../frontend/vocabulary.h"
#include "exec_messages.h"
#include "executor.h"
#include "host.h"
#include "valuestack.h"

ExprNode expr_nodes[NODE_ARRAY_SIZE];
uint64_t node_count;

static char node_text[NODE_ARRAY_SIZE][STRING_ELEMENT_SIZE];

constexpr size_t STRING_MAX = STRING_ELEMENT_SIZE - 1;  // bytes of a text

// --- parser -----------------------------------------------------------------

// A parse routine returns a node index, or one of these.
constexpr int64_t PARSE_EMPTY = -1;   // an empty operand (a `,` stood there)
constexpr int64_t PARSE_FAILED = -2;

static uint64_t lookahead;
static int nesting;

// Reads the next word into the lookahead. A read that meets the end-of-text
// entry fails the parse.
static bool advance() { return next_code(&lookahead) != CODE_READ_END_MARK; }

static int64_t new_node(uint64_t code, uint64_t left, uint64_t right) {
  if (node_count >= NODE_ARRAY_SIZE) {
    fail(MSG_TOO_MANY_NODES);
    return PARSE_FAILED;
  }
  expr_nodes[node_count] = {code, 0, left, right};
  return (int64_t)node_count++;
}

// A parsed operand that must be there: an empty one fails the parse.
static bool present(int64_t node) { return node >= 0; }

// Set when a second comparison of the same level follows the first (a == b
// == c): no level takes it, so the expression ends in front of it.
static bool ended_at_comparison;

static int64_t parse_binary(int min_level);

// A whole expression in a nested place: parentheses, index, argument.
static int64_t parse_nested() {
  if (++nesting > EXPRESSION_NESTING_MAX) {
    fail(MSG_NESTING_TOO_DEEP);
    return PARSE_FAILED;
  }
  int64_t node = parse_binary(1);
  nesting--;
  return node;
}

static int64_t parse_call() {
  uint64_t code = lookahead;
  if (!advance() || lookahead != OP_LPAREN || !advance()) return PARSE_FAILED;
  uint64_t last_arg = NO_NODE;
  if (lookahead != OP_RPAREN) {
    for (;;) {
      int64_t arg = parse_nested();
      if (arg == PARSE_FAILED) return PARSE_FAILED;
      uint64_t kind = lookahead == OP_COMMA ? NODE_ARG : NODE_ARG_LAST;
      if (lookahead != OP_COMMA && lookahead != OP_RPAREN) return PARSE_FAILED;
      int64_t node = new_node(kind, last_arg, present(arg) ? (uint64_t)arg : NO_NODE);
      if (!present(node)) return PARSE_FAILED;
      last_arg = (uint64_t)node;
      if (lookahead != OP_COMMA) break;
      if (!advance()) return PARSE_FAILED;
    }
  }
  if (!advance()) return PARSE_FAILED;  // past the `)`
  return new_node(code, last_arg, NO_NODE);
}

static bool is_leaf_code(uint64_t code) {
  if (is_symbol_code(code)) return symbol_index(code) < symbol_count;
  return (code >> 28) == (CODE_CONSTANT >> 28);
}

static int64_t parse_primary() {
  int64_t node;
  if (is_leaf_code(lookahead)) {
    node = new_node(lookahead, NO_NODE, NO_NODE);
    if (!present(node) || !advance()) return PARSE_FAILED;
  } else if (is_builtin_code(lookahead)) {
    node = parse_call();
    if (!present(node)) return PARSE_FAILED;
  } else if (lookahead == OP_LPAREN) {
    if (!advance()) return PARSE_FAILED;
    node = parse_nested();
    if (!present(node)) return PARSE_FAILED;
    if (lookahead != OP_RPAREN) {
      fail(MSG_RPAREN_MISSING);
      return PARSE_FAILED;
    }
    if (!advance()) return PARSE_FAILED;
  } else if (lookahead == OP_COMMA) {
    return PARSE_EMPTY;  // an empty argument; refused everywhere else
  } else {
    return PARSE_FAILED;
  }
  if (lookahead != OP_LBRACKET) return node;
  if (!advance()) return PARSE_FAILED;
  int64_t index = parse_nested();
  if (!present(index)) return PARSE_FAILED;
  int64_t pair = new_node(NODE_INDEX, (uint64_t)node, (uint64_t)index);
  if (!present(pair)) return PARSE_FAILED;
  int64_t element = new_node(NODE_ELEMENT, (uint64_t)pair, NO_NODE);
  if (!present(element) || lookahead != OP_RBRACKET || !advance()) return PARSE_FAILED;
  return element;
}

static bool is_prefix_operator(uint64_t code) {
  return code == OP_NOT || code == OP_BITNOT || code == OP_PLUS || code == OP_NEGATE;
}

static int64_t parse_unary() {
  uint64_t op = lookahead;
  if (is_prefix_operator(op)) {
    if (++nesting > EXPRESSION_NESTING_MAX) {
      fail(MSG_NESTING_TOO_DEEP);
      return PARSE_FAILED;
    }
    if (!advance()) return PARSE_FAILED;
    int64_t operand = parse_unary();
    nesting--;
    if (!present(operand)) return PARSE_FAILED;
    return new_node(op, (uint64_t)operand, NO_NODE);
  }
  if (op == OP_PREINC || op == OP_PREDEC) {
    if (!advance()) return PARSE_FAILED;
    int64_t operand = parse_primary();
    if (!present(operand)) return PARSE_FAILED;
    return new_node(op, (uint64_t)operand, NO_NODE);
  }
  int64_t primary = parse_primary();
  if (!present(primary)) return primary;
  if (lookahead != OP_POSTINC && lookahead != OP_POSTDEC) return primary;
  op = lookahead;
  if (!advance()) return PARSE_FAILED;
  return new_node(op, (uint64_t)primary, NO_NODE);
}

// Precedence climbing over the levels of the operator table: the operators of level
// min_level and above, as the routine-per-level reading gives them. A left
// level repeats, the right level (`=`) nests, a level without grouping
// takes one operator.
static int64_t parse_binary(int min_level) {
  int64_t left = parse_unary();
  if (!present(left)) return left;
  for (;;) {
    int level = binary_level(lookahead);
    if (level == 0 || level < min_level || ended_at_comparison) return left;
    Grouping grouping = operator_row(lookahead).grouping;
    uint64_t op = lookahead;
    if (!advance()) return PARSE_FAILED;
    int64_t right = grouping == GROUP_RIGHT ? parse_nested() : parse_binary(level + 1);
    if (!present(right)) return PARSE_FAILED;
    left = new_node(op, (uint64_t)left, (uint64_t)right);
    if (!present(left)) return PARSE_FAILED;
    if (grouping == GROUP_NONE && binary_level(lookahead) == level) ended_at_comparison = true;
  }
}

// --- evaluation -------------------------------------------------------------

// The tree being walked: the one just parsed into expr_nodes, or a kept one.
static ExprNode* nodes = expr_nodes;

static uint32_t load32(const uint8_t* at) {
  uint32_t v;
  memcpy(&v, at, 4);
  return v;
}
static void store32(uint8_t* at, uint32_t v) { memcpy(at, &v, 4); }
static uint8_t* word_address(uint64_t word) { return (uint8_t*)(uintptr_t)word; }

static bool is_number_or_boolean(uint64_t type) {
  return type == TYPE_BOOLEAN || type == TYPE_LONG || type == TYPE_ULONG;
}

// Copies at most a string value's length, always ending with a NUL.
static void copy_text(char* to, const char* from) {
  size_t n = from ? strnlen(from, STRING_MAX) : 0;
  memmove(to, from, n);
  to[n] = '\0';
}

static const char* variable_name(const SymbolRecord& record) {
  return record.name ? record.name : "";
}

// The record of a symbol leaf with its storage. A name entered during a
// declaration without being declared has none and is refused.
static const SymbolRecord* declared_record(uint64_t code) {
  const SymbolRecord* record = &symbol_table[symbol_index(code)];
  if (record->storage == nullptr) {
    log_error(exec_message(MSG_NOT_DECLARED), variable_name(*record));
    return nullptr;
  }
  return record;
}

static int evaluate_node(uint64_t n, uint64_t* value);

// The value an operator works on: an element of a number type is read
// through its address.
static int read_operand(uint64_t n, uint64_t* value) {
  if (!evaluate_node(n, value)) return 0;
  const ExprNode& node = nodes[n];
  if (node.code == NODE_ELEMENT && node.type != TYPE_STRING) *value = load32(word_address(*value));
  return 1;
}

static int evaluate_symbol(ExprNode& node, uint64_t* value) {
  const SymbolRecord* record = declared_record(node.code);
  if (!record) return 0;
  node.type = record->type;
  if (is_number_or_boolean(record->type)) {
    *value = load32(record->storage);
  } else if (record->type == TYPE_STRING) {
    *value = (uint64_t)(uintptr_t)record->storage;
  } else {
    return fail(MSG_UNKNOWN_TYPE);
  }
  return 1;
}

static int evaluate_constant(uint64_t n, uint64_t* value) {
  ExprNode& node = nodes[n];
  char* slot = node_text[n];
  node.type = TYPE_STRING;
  *value = text_word(slot);
  switch (node.code) {
    case CONST_WINDOWS_DIR: host_windows_dir(slot); break;
    case CONST_SYSTEM_DIR: host_system_dir(slot); break;
    case CONST_CURRENT_DIR: host_current_dir(slot); break;
    case CONST_WID_DESKTOP:
      node.type = TYPE_ULONG;
      *value = host_desktop_window();
      return 1;
    default:
      if (!constant_value(node.code, value, &node.type)) return fail(MSG_BAD_OPERATION);
      return 1;
  }
  slot[STRING_MAX] = '\0';
  return 1;
}

// Scratch list of a call's argument nodes, so that a long argument list is
// walked without recursion; nested calls use the part above their caller's.
static uint64_t arg_scratch[NODE_ARRAY_SIZE];
static uint64_t arg_scratch_top;

static int push_arguments(uint64_t last_arg, uint64_t* count) {
  uint64_t base = arg_scratch_top;
  for (uint64_t a = last_arg; a != NO_NODE; a = nodes[a].left) arg_scratch[arg_scratch_top++] = a;
  int ok = 1;
  *count = 0;
  // The first argument written is the deepest in the chain, pushed last here.
  for (uint64_t i = arg_scratch_top; ok && i > base; i--) {
    const ExprNode& arg = nodes[arg_scratch[i - 1]];
    uint64_t value = 0, type = TYPE_NONE;
    if (arg.right != NO_NODE) {
      ok = read_operand(arg.right, &value);
      type = nodes[arg.right].type;
    }
    ok = ok && push_result(value, type);
    (*count)++;
  }
  arg_scratch_top = base;
  return ok;
}

static int evaluate_call(uint64_t n, uint64_t* value) {
  ExprNode& node = nodes[n];
  if (!declarations_done) return fail(MSG_CALL_IN_DECLARATION);
  uint64_t count;
  if (!push_arguments(node.left, &count)) return 0;
  if (!builtin_dispatch(node.code, count)) return 0;
  StackValue result;
  if (!pop_value(&result)) return 0;
  node.type = result.type;
  *value = result.value;
  // A built-in's result buffer is overwritten by its next call: keep the
  // text in this node's slot.
  if (result.type == TYPE_STRING) {
    copy_text(node_text[n], word_text(result.value));
    *value = text_word(node_text[n]);
  }
  return 1;
}

static int evaluate_index(ExprNode& node, uint64_t* value) {
  uint64_t index;
  if (!read_operand(node.right, &index)) return 0;
  // Only a variable or a literal can be indexed: its record gives the bounds.
  if (!is_symbol_code(nodes[node.left].code)) return fail(MSG_BAD_OPERATION);
  const SymbolRecord* record = declared_record(nodes[node.left].code);
  if (!record) return 0;
  uint64_t size;
  if (is_number_or_boolean(record->type)) {
    size = NUMBER_ELEMENT_SIZE;
  } else if (record->type == TYPE_STRING) {
    size = STRING_ELEMENT_SIZE;
  } else {
    return fail(MSG_UNKNOWN_TYPE);
  }
  uint32_t i = (uint32_t)index;
  if (i >= record->count) return fail(MSG_ARRAY_RANGE);
  node.type = record->type;
  *value = (uint64_t)(uintptr_t)(record->storage + size * i);
  return 1;
}

// --- operators ----------------------------------------------------------------

static uint8_t type_class(uint64_t type) {
  switch (type) {
    case TYPE_BOOLEAN: return T_BOOLEAN;
    case TYPE_LONG:
    case TYPE_ULONG: return T_NUMBER;
    case TYPE_STRING: return T_STRING;
    default: return T_OTHER;
  }
}

// The same type, or one long and the other ulong.
static bool compatible(uint64_t a, uint64_t b) {
  return a == b || (type_class(a) == T_NUMBER && type_class(b) == T_NUMBER);
}

// The exclusions first, then the compatibility the rule asks for.
static int check_types(const OperatorRow& rule, uint64_t x, uint64_t y, bool binary) {
  uint8_t classes = type_class(x) | (binary ? type_class(y) : 0);
  if (classes & rule.excluded) return fail(MSG_BAD_OPERATION);
  if (rule.compat == COMPAT_NONE) return 1;
  if (rule.compat == COMPAT_UNLESS_STRINGS && x == TYPE_STRING && y == TYPE_STRING) return 1;
  if (!compatible(x, y)) return fail(MSG_TYPE_MISMATCH);
  return 1;
}

static int concatenate(uint64_t n, const char* x, const char* y, uint64_t* value) {
  size_t lx = strnlen(x, STRING_MAX), ly = strnlen(y, STRING_MAX);
  // The result keeps one byte short of a full text.
  if (lx + ly + 1 >= STRING_ELEMENT_SIZE) return fail(MSG_STRING_TOO_LONG);
  char* slot = node_text[n];
  memcpy(slot, x, lx);
  memcpy(slot + lx, y, ly);
  slot[lx + ly] = '\0';
  *value = text_word(slot);
  return 1;
}

static int evaluate_unary(uint64_t n, uint64_t* value) {
  ExprNode& node = nodes[n];
  uint64_t x;
  if (!read_operand(node.left, &x)) return 0;
  uint64_t tx = nodes[node.left].type;
  if (!check_types(operator_row(node.code), tx, 0, false)) return 0;
  node.type = tx;
  switch (node.code) {
    case OP_NOT: *value = x == 0; break;
    case OP_BITNOT: *value = ~x; node.type = TYPE_ULONG; break;
    case OP_PLUS: *value = x; break;
    case OP_NEGATE: *value = (uint32_t)(0u - (uint32_t)x); node.type = TYPE_LONG; break;
  }
  return 1;
}

// What find_target found.
enum TargetLookup {
  TARGET_FOUND,           // *at and *type are set
  TARGET_FAILED,          // a failure, logged
  TARGET_NOT_ASSIGNABLE,  // the node is no storage; the caller names the fault
};

// The storage that `=`, `++` and `--` change: an array element or a named
// variable.
static TargetLookup find_target(uint64_t n, uint8_t** at, uint64_t* type) {
  ExprNode& target = nodes[n];
  if (target.code == NODE_ELEMENT) {
    uint64_t address;
    if (!evaluate_node(n, &address)) return TARGET_FAILED;
    *at = word_address(address);
    *type = target.type;
    return TARGET_FOUND;
  }
  if (!is_symbol_code(target.code) || !symbol_table[symbol_index(target.code)].name) return TARGET_NOT_ASSIGNABLE;
  const SymbolRecord* record = declared_record(target.code);
  if (!record) return TARGET_FAILED;
  *at = record->storage;
  *type = record->type;
  return TARGET_FOUND;
}

// `++` and `--`, prefix and postfix: change the stored 32-bit value of a
// named variable or an array element.
static int evaluate_step(uint64_t n, uint64_t* value) {
  ExprNode& node = nodes[n];
  uint8_t* at;
  uint64_t type;
  TargetLookup found = find_target(node.left, &at, &type);
  if (found == TARGET_NOT_ASSIGNABLE) return fail(MSG_BAD_OPERATION);  // a literal, constant, call or computed value
  if (found == TARGET_FAILED || !check_types(operator_row(node.code), type, 0, false)) return 0;
  node.type = type;
  uint32_t old = load32(at);
  uint32_t now = (node.code == OP_PREINC || node.code == OP_POSTINC) ? old + 1 : old - 1;
  store32(at, now);
  *value = (node.code == OP_PREINC || node.code == OP_PREDEC) ? now : old;
  return 1;
}

static int evaluate_assignment(uint64_t n, uint64_t* value) {
  ExprNode& node = nodes[n];
  uint64_t y;
  if (!read_operand(node.right, &y)) return 0;
  uint64_t ty = nodes[node.right].type;
  uint8_t* at;
  uint64_t tx;
  TargetLookup found = find_target(node.left, &at, &tx);
  if (found == TARGET_NOT_ASSIGNABLE) return fail(MSG_NOT_ASSIGNABLE);
  if (found == TARGET_FAILED) return 0;
  if (!compatible(tx, ty)) return fail(MSG_TYPE_MISMATCH);
  node.type = tx;
  if (tx == TYPE_STRING) {
    copy_text((char*)at, word_text(y));
    *value = (uint64_t)(uintptr_t)at;
  } else {
    store32(at, (uint32_t)y);
    *value = y;
  }
  return 1;
}

static int evaluate_binary(uint64_t n, uint64_t* value) {
  ExprNode& node = nodes[n];
  uint64_t x, y;
  if (!read_operand(node.left, &x) || !read_operand(node.right, &y)) return 0;
  uint64_t tx = nodes[node.left].type, ty = nodes[node.right].type;
  if (!check_types(operator_row(node.code), tx, ty, true)) return 0;
  node.type = tx;
  bool signed_compare = tx == TYPE_LONG;
  int32_t sx = (int32_t)x, sy = (int32_t)y;
  switch (node.code) {
    case OP_MUL: *value = x * y; break;
    case OP_DIV:
    case OP_MOD:
      if (y == 0) return fail(MSG_DIVIDE_BY_ZERO);
      *value = node.code == OP_DIV ? x / y : x % y;
      break;
    case OP_ADD:
      if (tx == TYPE_STRING) return concatenate(n, word_text(x), word_text(y), value);
      *value = x + y;
      break;
    case OP_SUB: *value = x - y; break;
    case OP_SHL: *value = x << (y & 63); node.type = TYPE_ULONG; break;
    case OP_SHR: *value = x >> (y & 63); node.type = TYPE_ULONG; break;
    case OP_LT: *value = signed_compare ? sx < sy : x < y; node.type = TYPE_BOOLEAN; break;
    case OP_LE: *value = signed_compare ? sx <= sy : x <= y; node.type = TYPE_BOOLEAN; break;
    case OP_GT: *value = signed_compare ? sx > sy : x > y; node.type = TYPE_BOOLEAN; break;
    case OP_GE: *value = signed_compare ? sx >= sy : x >= y; node.type = TYPE_BOOLEAN; break;
    case OP_EQ:
    case OP_NE: {
      bool equal = tx == TYPE_STRING ? strcmp(word_text(x), word_text(y)) == 0 : x == y;
      *value = node.code == OP_EQ ? equal : !equal;
      node.type = TYPE_BOOLEAN;
      break;
    }
    case OP_BITAND: *value = x & y; node.type = TYPE_ULONG; break;
    case OP_BITXOR: *value = x ^ y; node.type = TYPE_ULONG; break;
    case OP_BITOR: *value = x | y; node.type = TYPE_ULONG; break;
    case OP_AND: *value = x != 0 && y != 0; node.type = TYPE_BOOLEAN; break;
    case OP_OR: *value = x != 0 || y != 0; node.type = TYPE_BOOLEAN; break;
  }
  return 1;
}

static int evaluate_node(uint64_t n, uint64_t* value) {
  ExprNode& node = nodes[n];
  uint64_t code = node.code;
  if (is_symbol_code(code)) return evaluate_symbol(node, value);
  if ((code >> 28) == (CODE_CONSTANT >> 28)) return evaluate_constant(n, value);
  if (is_builtin_code(code)) return evaluate_call(n, value);
  switch (code) {
    case NODE_ELEMENT:
      if (!evaluate_node(node.left, value)) return 0;
      node.type = nodes[node.left].type;
      return 1;
    case NODE_INDEX: return evaluate_index(node, value);
    case OP_NOT:
    case OP_BITNOT:
    case OP_PLUS:
    case OP_NEGATE: return evaluate_unary(n, value);
    case OP_PREINC:
    case OP_PREDEC:
    case OP_POSTINC:
    case OP_POSTDEC: return evaluate_step(n, value);
    case OP_ASSIGN: return evaluate_assignment(n, value);
  }
  if (is_operator_code(code) && operator_row(code).kind == KIND_BINARY) return evaluate_binary(n, value);
  return fail(MSG_BAD_OPERATION);
}

// --- parsed expressions kept ----------------------------------------------------
//
// A parse reads nothing but the code stream from the word after `first`, so
// its outcome depends only on where it starts. The first successful parse at
// each position is kept: its nodes, and the cursor as the parse left it. A
// later visit puts the cursor back there and walks the kept tree, which is
// what parsing again would give; what the walk logs carries the same line. A
// failed parse is not kept: it fails again, with its messages, whenever it is
// reached.
//
// Bounds: one entry per code-stream position (32,768 x 32 bytes) and a pool
// of kept nodes (KEPT_NODES_MAX x 32 bytes): 3 MB in all. A parse that does not
// fit in the pool any more is simply not kept.

bool keep_parsed_expressions = true;

constexpr uint32_t KEPT_NODES_MAX = 2 * CODE_STREAM_SIZE;

struct KeptExpression {
  uint64_t first;       // the expression's first word; 0: nothing kept here
  uint64_t end_code;    // current_code after the parse
  int64_t end_line;     // current_line after the parse
  uint32_t end_pos;     // code_pos after the parse
  uint32_t node_base;   // the tree's nodes in kept_nodes
  uint16_t node_count;
  uint16_t root;        // index of the root within the tree
  bool gives_back;      // the word that ended the parse is given back
};

static KeptExpression kept[CODE_STREAM_SIZE + 1];
static ExprNode kept_nodes[KEPT_NODES_MAX];
static uint32_t kept_nodes_used;
static uint64_t kept_for_stream;  // code_stream_generation the entries belong to

void forget_parsed_expressions() {
  memset(kept, 0, sizeof kept);
  kept_nodes_used = 0;
  kept_for_stream = code_stream_generation;
}

static void keep_parse(uint64_t start, uint64_t first, int64_t root) {
  if (start > CODE_STREAM_SIZE || kept_nodes_used + node_count > KEPT_NODES_MAX) return;
  KeptExpression& k = kept[start];
  k.first = first;
  k.end_code = current_code;
  k.end_line = current_line;
  k.end_pos = (uint32_t)code_pos;
  k.node_base = kept_nodes_used;
  k.node_count = (uint16_t)node_count;
  k.root = (uint16_t)root;
  k.gives_back = pushed_back;
  memcpy(kept_nodes + kept_nodes_used, expr_nodes, node_count * sizeof(ExprNode));
  kept_nodes_used += (uint32_t)node_count;
}

// The kept parse of the expression that starts with `first`, read just
// before code_pos, or null.
static const KeptExpression* kept_parse(uint64_t first) {
  if (!keep_parsed_expressions || pushed_back) return nullptr;
  if (kept_for_stream != code_stream_generation) forget_parsed_expressions();
  if (code_pos > CODE_STREAM_SIZE) return nullptr;
  const KeptExpression& k = kept[code_pos];
  return k.first == first && first != CODE_NONE ? &k : nullptr;
}

// --- entry --------------------------------------------------------------------

// Parses into expr_nodes; on success *root is the tree's root and the word
// that ended the expression has been given back.
static int parse_expression(uint64_t first, int64_t* root) {
  node_count = 0;
  nesting = 0;
  ended_at_comparison = false;
  lookahead = first;
  *root = parse_binary(1);
  if (!present(*root)) return fail(MSG_SYNTAX);
  // Nothing is given back when the program ended the expression.
  if (lookahead != CODE_NONE) push_back();
  return 1;
}

// Walks the tree in `tree` from `root` and pushes the expression's value.
static int evaluate_tree(ExprNode* tree, uint64_t root) {
  nodes = tree;
  arg_scratch_top = 0;
  uint64_t value;
  int ok = read_operand(root, &value);
  uint64_t type = nodes[root].type;
  nodes = expr_nodes;
  return ok && push_result(value, type);
}

int eval_expression(uint64_t first, bool evaluate) {
  if (const KeptExpression* k = kept_parse(first)) {
    code_pos = k->end_pos;
    current_code = k->end_code;
    current_line = k->end_line;
    pushed_back = k->gives_back;
    node_count = k->node_count;
    return !evaluate || evaluate_tree(kept_nodes + k->node_base, k->root);
  }
  bool keep = keep_parsed_expressions && !pushed_back;
  uint64_t start = code_pos;
  int64_t root;
  if (!parse_expression(first, &root)) return 0;
  if (keep) keep_parse(start, first, root);
  return !evaluate || evaluate_tree(expr_nodes, (uint64_t)root);
}
