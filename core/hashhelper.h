#pragma once

#include <QString>

#include <cstdint>

// The one entry to the program's integrity functions: the CRC-32 (as a number or as eight
// upper-case hex digits) and the SHA-2 digest (as lower-case hex text) of a byte buffer or a text.
// Created on the stack for one computation: configure with the setters, then read Crc32 or Result.
//
// The buffer is not copied; it must stay valid until the result has been read. Until SetData is
// called the buffer input is empty.
class HashHelper
{
public:
    enum Algorithm { AlgorithmCrc32 = 1, AlgorithmSha2 = 7 };
    enum InputKind { InputText = 1, InputNone = 2, InputBuffer = 3 };
    // How digests are written: style 1 is plain lower-case hex digits, two per byte, no blanks.
    enum OutputStyle { OutputPlainLowerCase = 1 };

    HashHelper();

    void SetAlgorithm(int algorithm);
    void SetData(const char *bytes, int length);
    void SetData(const unsigned char *bytes, int length);
    void SetInputKind(int kind);
    void SetText(const QString &text);
    void SetBitLength(int bits);

    // The CRC-32 of the selected input for algorithm 1; 0 for any other algorithm or input kind 2.
    std::uint32_t Crc32();
    // Algorithm 1: the CRC-32 as eight upper-case hex digits; algorithm 7: Sha2Hex(); otherwise "".
    QString Result();
    // The SHA-2 digest (of the set bit length) of the selected input as lower-case hex text. A text
    // is digested as one Latin-1 byte per UTF-16 unit, '?' standing for a unit above U+00FF; input
    // kind 2 digests no bytes.
    QString Sha2Hex();

    int outputStyle() const { return m_outputStyle; }

private:
    int m_algorithm = AlgorithmCrc32;
    const unsigned char *m_data = nullptr;
    int m_length = 0;
    int m_inputKind = InputBuffer;
    QString m_text;
    int m_bitLength = 256;
    QString m_result;
    int m_outputStyle = OutputPlainLowerCase;
};
