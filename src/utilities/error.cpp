/*
 * Turns errno values into short Chinese reasons shown to users and builds Error values from them.
 * SystemErrorReason maps known codes to a reason text, and MakeSystemError puts the step's own
 * description in front of that reason. FailureReason decides whether the message or the bare
 * reason is shown; it depends on MakeSystemError's "what: reason" form ending in exactly the text
 * SystemErrorReason returns. PathsWithReasons lays out a list of paths with their reasons, one per
 * line.
 */
#include "utilities/error.h"

#include <cerrno>
#include <string>

namespace varnel {

// Each case must be a distinct value: adding a macro that shares its number with one already
// listed is a duplicate case and does not compile.
std::string SystemErrorReason(int errnoValue) {
    switch (errnoValue) {
        case EACCES: return "权限不足";
        case EPERM: return "不允许此操作";
        case EEXIST: return "目标已存在";
        case ENOTEMPTY: return "目标文件夹不是空的";
        case EXDEV: return "跨文件系统";
        case ENOENT: return "文件或文件夹不存在";
        case ENOTDIR: return "路径中的一段不是文件夹";
        case EISDIR: return "是文件夹";
        case EBUSY: return "正被占用";
        case ETXTBSY: return "文件正在运行";
        case EROFS: return "只读文件系统";
        case ENOSPC: return "磁盘空间不足";
        case EDQUOT: return "超出磁盘配额";
        case ENAMETOOLONG: return "名称或路径过长";
        case ELOOP: return "符号链接层数过多";
        case EINVAL: return "参数无效";
        case EIO: return "读写出错";
        case EMLINK: return "链接数过多";
        case ENOMEM: return "内存不足";
        // EMFILE is the per-process limit and ENFILE the system-wide one; the user is told the
        // same thing for both.
        case EMFILE:
        case ENFILE: return "打开的文件过多";
        case EFBIG: return "文件过大";
        case ENOTSUP: return "文件系统不支持此操作";
        case EINTR: return "操作被中断";
        case ECANCELED: return "操作已取消";
        case ESTALE: return "网络文件句柄已失效";
        case EILSEQ: return "文字编码无效或不完整";
        case EAGAIN: return "资源暂时不可用";
        case ETIMEDOUT: return "连接超时";
        case ECONNREFUSED: return "连接被拒绝";
        case ECONNRESET: return "连接被对方重置";
        case EHOSTUNREACH:
        case ENETUNREACH: return "网络不可达";
        case ENXIO: return "设备不存在";
        case ENODATA: return "没有这项数据";
        case E2BIG: return "参数过长";
        case ERANGE: return "结果超出范围";
        case EOVERFLOW: return "数值超出范围";
        case EBADF: return "文件句柄无效";
        case EFAULT: return "地址无效";
        case ENOSYS: return "系统不支持此功能";
        case EPIPE: return "连接已断开";
        // What file systems, network shares and FUSE servers answer beyond those.
        case ESPIPE: return "文件系统不支持在文件中间写入";
        case ENOTCONN: return "共享或设备已断开连接";
        case ECONNABORTED: return "连接被中止";
        case ESHUTDOWN: return "连接已关闭";
        case EHOSTDOWN: return "远程主机已关闭";
        case ENETDOWN: return "网络已关闭";
        case ENETRESET: return "网络连接被重置";
        case ECOMM: return "通信出错";
        case EPROTO: return "通信协议出错";
        case EREMOTEIO: return "远程读写出错";
        case ENOLINK: return "远程链接已断开";
        case ENODEV: return "设备不支持此操作";
        case ENOTTY: return "设备不支持此操作";
        case ENOTBLK: return "不是块设备";
        case ENOMEDIUM: return "设备中没有介质";
        case EMEDIUMTYPE: return "介质类型不对";
        case EUCLEAN: return "文件系统需要修复";
        case EBADMSG: return "数据已损坏";
        case ENOLCK: return "没有可用的文件锁";
        case EDEADLK: return "文件锁会造成死锁";
        case ENOBUFS: return "系统缓冲区不足";
        case ETIME: return "操作超时";
        case EBADFD: return "文件句柄状态无效";
        case ENOKEY: return "缺少所需的密钥";
        case EKEYEXPIRED: return "密钥已过期";
        case EKEYREJECTED: return "密钥被拒绝";
        case EKEYREVOKED: return "密钥已被吊销";
        case ESRCH: return "进程不存在";
        case ECHILD: return "没有子进程";
        case ENOEXEC: return "不是可执行的程序格式";
        case ENOTSOCK: return "不是套接字";
        case EADDRINUSE: return "地址已被占用";
        case EADDRNOTAVAIL: return "地址不可用";
        case EALREADY: return "操作已在进行";
        case EINPROGRESS: return "操作正在进行";
        case EMSGSIZE: return "消息过长";
        case ENOTUNIQ: return "网络名称不唯一";
        case EREMCHG: return "远程地址已改变";
        case EOWNERDEAD: return "锁的持有者已退出";
        case ENOTRECOVERABLE: return "状态无法恢复";
        case ERFKILL: return "无线设备被关闭";
        case EHWPOISON: return "内存页出现硬件错误";
        // Errors of the system's own machinery no file task should meet.
        case ENOSTR:
        case ENOSR:
        case ETOOMANYREFS:
        case ENOPKG:
        case EREMOTE:
        case EUSERS:
        case ENOCSI:
        case ESTRPIPE:
        case EDOM:
        case ENOMSG:
        case EIDRM:
        case ECHRNG:
        case EL2NSYNC:
        case EL3HLT:
        case EL3RST:
        case ELNRNG:
        case EUNATCH:
        case EL2HLT:
        case EBADE:
        case EBADR:
        case EXFULL:
        case ENOANO:
        case EBADRQC:
        case EBADSLT:
        case EBFONT:
        case ENONET:
        case EADV:
        case ESRMNT:
        case EMULTIHOP:
        case EDOTDOT:
        case ELIBACC:
        case ELIBBAD:
        case ELIBSCN:
        case ELIBMAX:
        case ELIBEXEC:
        case ERESTART:
        case EDESTADDRREQ:
        case EPROTOTYPE:
        case ENOPROTOOPT:
        case EPROTONOSUPPORT:
        case ESOCKTNOSUPPORT:
        case EPFNOSUPPORT:
        case EAFNOSUPPORT:
        case EISCONN:
        case ENOTNAM:
        case ENAVAIL:
        case EISNAM: return "系统出错";
        // Codes not listed fall through to the text with the number below.
        default: break;
    }
    // Never the C library's English text: the number says which error it was.
    return "系统错误（代码 " + std::to_string(errnoValue) + "）";
}

// For example, ENOENT with path "/a/b" and what "打开文件" gives the message "打开文件: 文件或文件夹不存在", with
// the code ENOENT and the path kept in their own fields; an empty `what` leaves the reason alone,
// with no colon.
Error MakeSystemError(int errnoValue, std::string path, std::string what) {
    std::string message = std::move(what);
    if (!message.empty()) message.append(": ");
    message.append(SystemErrorReason(errnoValue));
    return Error{errnoValue, std::move(message), std::move(path)};
}

std::string FailureReason(const Error& error) {
    // A code of zero or below is not an errno, so the message is the only reason there is.
    if (error.code <= 0) return error.message;
    // A step that said why in its own words is heard; a message that only wraps the
    // system's reason ("what: reason") or says nothing gives the reason alone.
    std::string system = SystemErrorReason(error.code);
    // Example: "打开文件: 权限不足" with EACCES ends with the system reason and gives "权限不足", while a
    // message worded by the step itself is returned whole.
    if (error.message.empty() || error.message.ends_with(system)) return system;
    return error.message;
}

// Paths and reasons are paired by index: a path without a reason, or with an empty one, stands
// alone, reasons beyond the last path are ignored, and no paths give an empty text.
std::string PathsWithReasons(const std::vector<std::string>& paths, const std::vector<std::string>& reasons) {
    std::string lines;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) lines += '\n';
        lines += paths[i];
        // A path "a.txt" with reason "权限不足" gives the line "a.txt  （权限不足）"; lines are joined by
        // '\n' with none at the end.
        if (i < reasons.size() && !reasons[i].empty()) lines += "  （" + reasons[i] + "）";
    }
    return lines;
}

}  // namespace varnel
