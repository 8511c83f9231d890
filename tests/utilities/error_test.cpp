#include "utilities/error.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace varnel {
namespace {

bool HasLatinLetters(const std::string& text) {
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

TEST(FailureReason, AStepsOwnReasonIsHeardAndTheSystemsOnlyWithoutOne) {
    struct Case {
        Error error;
        const char* reason;
    };
    const Case cases[] = {
        {Error{ENOENT, "找不到元素", "/a"}, "找不到元素"},
        {Error{EINVAL, "文件为空", "/a"}, "文件为空"},
        {Error{EISDIR, "不是普通文件", "/a"}, "不是普通文件"},
        {Error{ENOENT, "", "/a"}, "文件或文件夹不存在"},
        {MakeSystemError(EACCES, "/a", "无法打开"), "权限不足"},
        {MakeSystemError(EEXIST, "/a"), "目标已存在"},
        {Error{EILSEQ, "", {}}, "文字编码无效或不完整"},
        {Error{Error::kInvalidInput, "名称无效", {}}, "名称无效"},
    };
    for (const Case& c : cases) EXPECT_EQ(FailureReason(c.error), c.reason) << c.error.message;
}

TEST(FailureReason, NoErrnoReachesTheUserInEnglish) {
    for (int code = 1; code < 140; ++code) {
        const std::string reason = SystemErrorReason(code);
        EXPECT_FALSE(reason.empty()) << code;
        EXPECT_FALSE(HasLatinLetters(reason)) << code << " " << reason;
    }
    // Only a number no system gives is said as a number.
    EXPECT_EQ(SystemErrorReason(4095), "系统错误（代码 4095）");
}

TEST(FailureReason, EveryErrnoAFileSystemCanGiveIsSaidInWords) {
    // ESPIPE is what a cloud drive's mount answers a write in the middle of a file
    // with; ENOTCONN a share whose server went away.
    for (int code = 1; code <= EHWPOISON; ++code) {
        if (strerrorname_np(code) == nullptr) continue;  // no errno has that number
        EXPECT_EQ(SystemErrorReason(code).find("代码"), std::string::npos) << code << " " << SystemErrorReason(code);
    }
    EXPECT_EQ(SystemErrorReason(ESPIPE), "文件系统不支持在文件中间写入");
    EXPECT_EQ(SystemErrorReason(ENOTCONN), "共享或设备已断开连接");
}

}  // namespace
}  // namespace varnel
