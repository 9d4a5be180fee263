// Shared helpers of the front end's unit tests: a clean front end per test,
// scripts tokenised from exact-size buffers (so that ASan sees any read past
// the text), and the expected log lines in Shift-JIS.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codestream.h"
#include "testhost.h"
#include "tokenizer.h"

// The text in code page 932, converted here independently of the build's
// message table.
inline std::string cp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) {
        ADD_FAILURE() << "iconv cannot convert to CP932";
        return "";
    }
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = &out[0];
    size_t out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    EXPECT_NE(r, (size_t)-1) << "not convertible: " << utf8;
    out.resize(out.size() - out_left);
    return out;
}

// One error-log line as the test host writes it for the default script path.
inline std::string log_line(int64_t line, const std::string& utf8_message) {
    return "[script.vxs] [LINE# = " + std::to_string(line) + "] " + cp932(utf8_message) + "\r\n";
}

class FrontEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_front_end();
        testhost_reset();
        current_line = 1;
    }

    // Loads `text` as the run sequence does and removes its comments.
    bool load(const std::string& text) {
        size_ = text.size();
        text_.reset(new char[size_ ? size_ : 1]);
        std::memcpy(text_.get(), text.data(), size_);
        set_script_text(text_.get(), size_);
        current_line = 1;
        return strip_comments() == 1;
    }

    // Comment removal and tokenizing; true when both succeed.
    bool tokenize(const std::string& text) { return load(text) && tokenize_script() == 1; }

    std::string stripped() const { return std::string(text_.get(), script_length()); }

    // The program's code words, without the end-of-text entry.
    std::vector<uint64_t> codes() const {
        std::vector<uint64_t> v;
        for (uint64_t i = 0; i < code_count; i++) v.push_back(code_stream[i].code);
        return v;
    }

    const std::vector<std::string>& log() const { return testhost_log(); }

  private:
    std::unique_ptr<char[]> text_;
    size_t size_ = 0;
};
