// Pascal-script engine: the scanner. Identifiers and keywords are case-insensitive; rows and
// columns are 1-based in the text given.
#pragma once

#include <QString>
#include <vector>

namespace kelscript
{

enum class Tok {
    Eof,
    Ident,
    IntLit,
    FloatLit,
    StrLit,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    LParen,
    RParen,
    LBrack,
    RBrack,
    Dot,
    DotDot,
    Comma,
    Semi,
    Colon,
    Assign,
    Caret,
    At,
    // keywords
    And,
    Array,
    As,
    Begin,
    Case,
    Const,
    Div,
    Do,
    Downto,
    Else,
    End,
    Except,
    Finally,
    For,
    Function,
    If,
    In,
    Is,
    Mod,
    Nil,
    Not,
    Of,
    Or,
    Procedure,
    Program,
    Raise,
    Record,
    Repeat,
    Set,
    Shl,
    Shr,
    Then,
    To,
    Try,
    Type,
    Unit,
    Until,
    Uses,
    Var,
    While,
    With,
    Xor
};

struct Token {
    Tok kind = Tok::Eof;
    int row = 1, col = 1;
    QString text; // identifier as written; string literal value
    QString key;  // identifier in upper case
    qint64 ival = 0;
    double fval = 0;
};

struct LexError {
    QString text;
    int row = 0, col = 0;
};

// Scans the whole text; throws LexError at the first bad token.
std::vector<Token> scanPascal(const QString &text);
QString tokenName(Tok t);

} // namespace kelscript
