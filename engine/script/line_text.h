// The text functions the compiler uses on line text: small helpers and the
// line-shape, argument-list and name looks that need no script. They work
// on bytes; a blank is ' ' or '\t'. The system's texts end at their first NUL byte, and so do
// the texts these functions take. None reports anything: a caller reports
// from the result.
#ifndef VTTEL_ENGINE_SCRIPT_LINE_TEXT_H_
#define VTTEL_ENGINE_SCRIPT_LINE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The most arguments of one statement (and of one argument list).
inline constexpr int32_t kMaxArgs = 40;

// Result codes of SplitArgs.
inline constexpr int32_t kArgsEmpty = -1;         // an empty (blank) argument
inline constexpr int32_t kArgsNoTerminator = -2;  // the terminator was not found
inline constexpr int32_t kArgsOpenString = -3;    // a string not closed
inline constexpr int32_t kArgsTooMany = -4;       // more than kMaxArgs arguments
inline constexpr int32_t kArgsBrace = -5;         // "{" or "}" outside a string
inline constexpr int32_t kArgsTooLong = -6;       // a piece longer than kArgBytes
// The room of one argument slot.
inline constexpr size_t kArgBytes = 1024;

// The text up to its first NUL byte.
std::string_view UpToNul(std::string_view text);

// Steps over a double-quoted string starting at text[i] == '"': the
// position behind its closing quote, or npos when it is not closed. A
// backslash escapes the next character.
size_t SkipString(std::string_view text, size_t i);

// The first "=" outside double-quoted strings, or npos.
size_t FindAssignMark(std::string_view text);

// The position of the first character that is not a blank, a tab or '='.
size_t SkipLeadingBlanks(std::string_view text);

// Cuts trailing blanks, tabs and line feeds; a carriage return stays.
void TrimRight(std::string& text);

// Removes every blank and tab and cuts the text at its first line feed.
void RemoveBlanks(std::string& text);

// True when nothing but a comment follows: at each position from the
// first, the end of the text, a '/' or a carriage return gives true, and so
// does a '/' or a line feed two positions further on; a blank or tab moves
// on; any other character gives false. The compiler checks with it that
// nothing but a comment follows "{" or "}".
bool IsLineRestEmpty(std::string_view text);

// The shapes of a line that ClassifyLine tells apart.
enum class LineShape : int32_t {
  // word followed by "+" or "-", or a line starting with one: an increment
  // line; name = the word when there is one.
  kIncrement = -3,
  // word word "=": a constant definition; name = the second word.
  kConstant = -2,
  // word "=", or word "[" word "]" "=": an assignment (name, index).
  kAssignment = -1,
  // anything else.
  kOther = 0,
  // word "(": a call line; name = the word.
  kCall = 1,
  // word "=" word "(" (name, *call_offset = the position behind "="), or
  // word "[" word "]" "=" word "(" (also *index = the inner word).
  kCallAssignment = 2,
};

// The shape of a line from its first (at most 7) tokens: the characters
// ( ; { } + - * / [ ] , % > < = each alone, and words (a quoted string,
// or a run of any other characters up to a blank, tab, CR or LF). The
// outputs each shape does not name are cleared (*call_offset 0).
LineShape ClassifyLine(std::string_view line, size_t* call_offset, std::string* name,
                       std::string* index);

// Splits an argument list into *slots (at most kMaxArgs pieces of at most
// kArgBytes). A terminator ')' stands for the end of the text (a trailing
// ")" is cut from the last piece instead); '\0' is the end of the text.
// Pieces before a separator start at their first character that is not a
// blank, tab or "="; the last piece keeps its leading blanks and, with the
// terminator ';' or the end of the text, loses its trailing blanks, one
// trailing ";" and then one trailing ")". A blank separator also splits at
// tabs and skips runs of blanks. With separator == terminator the walk goes
// on behind each one and text behind the last is ignored. "{" or "}"
// outside a string fail unless the separator is '+'. Returns the number of
// pieces or a kArgs* code (an open string is reported before a missing
// terminator).
int32_t SplitArgs(std::string_view text, std::vector<std::string>* slots, char separator,
                  char terminator);

// True when the text (blanks ignored, ")" or ";" ending it) is "++" or
// "--" before or behind a name; any of ( * / { } " = makes it no increment,
// and so does a text starting with a double quote or a digit. *name is the
// name and *op is '+' or '-' for a valid name (IsValidName, without any of
// + - * / % < > = & | ^ ~ , .); for any other name *op is 0 (the compiler
// reports "自加或自减的变量名不合法").
bool IsIncDec(std::string_view text, std::string* name, char* op);

// The assigned name before the first "=" outside strings (before "["
// when one comes first), blanks and tabs removed, and the index text
// between "[" and "=" (trailing blanks cut; it keeps its "]"). Returns
// the name's length; 0 no "=" (or an empty name); -1 the name starts with
// a double quote or a digit; -2 an invalid name (IsValidName).
int32_t SplitAssign(std::string_view text, std::string* name, std::string* index);

// False for an empty text, one starting with a double quote or a digit,
// or one holding any of ! " ' ( ) ; [ ] { } or a NUL byte.
bool IsValidName(std::string_view text);

// The name before the first "(" (blanks and tabs removed) and the rest
// behind it: 0; -1 without "(".
int32_t SplitName(std::string_view text, std::string* name, std::string* rest);

// After blanks, a name between a double quote or "<" and the next double
// quote or ">" (either closes either): 0; -1 not starting with one; -2
// not closed.
int32_t QuotedName(std::string_view text, std::string* name);

}  // namespace engine

#endif  // VTTEL_ENGINE_SCRIPT_LINE_TEXT_H_
