/* q5ctrl: the agent's baresip commanded by q5 alone.
 *
 * The control is one end of a socket pair that q5 hands the process at start (config key
 * q5ctrl_fd): it has no address, so no other process can connect to it or hear the agent's
 * events, as any local process could with ctrl_tcp's port. It speaks ctrl_tcp's netstrings of
 * JSON, every message at most MAX_MESSAGE bytes. With "q5ctrl_origin registrar", a call is taken
 * only from an address the account's REGISTER went to (the registrar, or the outbound proxy): a
 * direct INVITE from anywhere else is answered 403 and q5 never hears of it. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <re.h>

#include "baresip_api.h"

enum {
    MAX_MESSAGE = 64 * 1024,
    MAX_QUEUED = 8 * 1024 * 1024, /* q5 stopped reading long ago: give the control up */
    MAX_TRUSTED = 8,
    MAX_WATCHED = 32,
    CALLID_SIZE = 128,
};

struct invite {
    char callid[CALLID_SIZE];
    struct sa src;
};

static struct {
    int fd;
    struct mbuf* in;
    struct mbuf* out;
    size_t sent; /* of out */
    struct tmr ready;
    struct tmr refuse;
    bool origin_check;
    struct sa trusted[MAX_TRUSTED];
    size_t trusted_count;
    struct invite watched[MAX_WATCHED]; /* the latest initial INVITEs, by Call-ID */
    size_t watched_next;
    char refused[MAX_WATCHED][CALLID_SIZE];
    size_t refused_next;
} ctl = {.fd = -1};

static void control_io(int flags, void* arg);

static void give_up_control(const char* why) {
    if (ctl.fd < 0)
        return;
    warning("q5ctrl: control closed: %s\n", why);
    fd_close(ctl.fd);
    (void)close(ctl.fd);
    ctl.fd = -1;
    /* Nobody can command this agent any more. */
    ua_stop_all(false);
}

static void flush_out(void) {
    while (ctl.fd >= 0 && ctl.sent < ctl.out->end) {
        const ssize_t n = write(ctl.fd, ctl.out->buf + ctl.sent, ctl.out->end - ctl.sent);
        if (n > 0) {
            ctl.sent += (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            /* What went out is dropped, or a slow reader would grow the buffer forever. */
            memmove(ctl.out->buf, ctl.out->buf + ctl.sent, ctl.out->end - ctl.sent);
            ctl.out->end -= ctl.sent;
            ctl.sent = 0;
            (void)fd_listen(ctl.fd, FD_READ | FD_WRITE, control_io, NULL);
            return;
        } else {
            give_up_control("q5 is gone");
            return;
        }
    }
    mbuf_reset(ctl.out);
    ctl.sent = 0;
    if (ctl.fd >= 0)
        (void)fd_listen(ctl.fd, FD_READ, control_io, NULL);
}

static int print_handler(const char* p, size_t size, void* arg) {
    return mbuf_write_mem(arg, (const uint8_t*)p, size);
}

/* One netstring of the dictionary's JSON; false when it would exceed MAX_MESSAGE. */
static bool send_dict(const struct odict* od) {
    struct mbuf* json = mbuf_alloc(1024);
    struct re_printf pf = {print_handler, json};
    bool sent = false;

    if (!json || ctl.fd < 0)
        goto out;
    if (json_encode_odict(&pf, od) || json->end > MAX_MESSAGE)
        goto out;
    if (ctl.out->end - ctl.sent + json->end + 16 > MAX_QUEUED) {
        give_up_control("q5 stopped reading");
        goto out;
    }
    ctl.out->pos = ctl.out->end;
    (void)mbuf_printf(ctl.out, "%zu:%b,", json->end, json->buf, json->end);
    flush_out();
    sent = true;
out:
    mem_deref(json);
    return sent;
}

static void send_response(int err, struct mbuf* text, const char* token) {
    struct odict* od = NULL;
    char reason[256];

    if (odict_alloc(&od, 8))
        return;
    (void)mbuf_write_u8(text, 0);
    (void)odict_entry_add(od, "response", ODICT_BOOL, true);
    (void)odict_entry_add(od, "ok", ODICT_BOOL, err == 0);
    (void)odict_entry_add(
        od, "data", ODICT_STRING,
        err && text->buf[0] == 0 ? str_error(err, reason, sizeof(reason)) : (const char*)text->buf);
    if (token)
        (void)odict_entry_add(od, "token", ODICT_STRING, token);
    if (!send_dict(od)) {
        /* Too long to send: the command's outcome still goes back. */
        odict_entry_del(od, "data");
        (void)odict_entry_add(od, "data", ODICT_STRING, "answer too long");
        (void)send_dict(od);
    }
    mem_deref(od);
}

static void handle_command(const uint8_t* json, size_t len) {
    struct odict* od = NULL;
    struct mbuf* text = mbuf_alloc(1024);
    struct re_printf pf = {print_handler, text};
    const char *command, *params;
    char* line = NULL;
    int err;

    if (!text || json_decode_odict(&od, 32, (const char*)json, len, 16)) {
        warning("q5ctrl: a command that is no JSON object\n");
        goto out;
    }
    command = odict_string(od, "command");
    params = odict_string(od, "params");
    if (!command) {
        warning("q5ctrl: a message without a command\n");
        goto out;
    }
    /* Of any length: ctrl_tcp cut every command line at 255 bytes. */
    err = re_sdprintf(&line, "%s%s%s", command, params ? " " : "", params ? params : "");
    if (!err)
        err = cmd_process_long(baresip_commands(), line, str_len(line), &pf, NULL);
    send_response(err, text, odict_string(od, "token"));
out:
    mem_deref(line);
    mem_deref(od);
    mem_deref(text);
}

/* Takes the complete netstrings off the front of the input; false when it is out of step. */
static bool take_commands(void) {
    for (;;) {
        const uint8_t* p = ctl.in->buf;
        const size_t n = ctl.in->end;
        size_t digits = 0, len = 0;

        while (digits < n && digits < 6 && p[digits] >= '0' && p[digits] <= '9')
            len = len * 10 + (size_t)(p[digits++] - '0');
        if (digits == n)
            return digits < 6;
        if (digits == 0 || p[digits] != ':' || len > MAX_MESSAGE)
            return false;
        if (n < digits + 1 + len + 1)
            return true;
        if (p[digits + 1 + len] != ',')
            return false;
        handle_command(p + digits + 1, len);
        if (ctl.fd < 0)
            return true;
        memmove(ctl.in->buf, p + digits + 2 + len, n - (digits + 2 + len));
        ctl.in->end = n - (digits + 2 + len);
    }
}

static void control_io(int flags, void* arg) {
    uint8_t chunk[4096];
    (void)arg;

    if (flags & FD_WRITE)
        flush_out();
    if (!(flags & FD_READ) || ctl.fd < 0)
        return;
    for (;;) {
        const ssize_t n = read(ctl.fd, chunk, sizeof(chunk));
        if (n > 0) {
            ctl.in->pos = ctl.in->end;
            (void)mbuf_write_mem(ctl.in, chunk, (size_t)n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        give_up_control(n == 0 ? "q5 closed it" : "read failed");
        return;
    }
    if (!take_commands())
        give_up_control("a malformed command");
}

/* ---- Where calls may come from ---- */

static bool starts_with(const uint8_t* pkt, size_t len, const char* word) {
    const size_t n = strlen(word);
    return len >= n && 0 == memcmp(pkt, word, n);
}

static void trust(const struct sa* registrar) {
    size_t i;

    for (i = 0; i < ctl.trusted_count; i++) {
        if (sa_cmp(&ctl.trusted[i], registrar, SA_ADDR))
            return;
    }
    if (ctl.trusted_count == MAX_TRUSTED)
        return;
    ctl.trusted[ctl.trusted_count++] = *registrar;
    info("q5ctrl: calls are taken from %j\n", registrar);
}

static bool is_trusted(const struct sa* src) {
    size_t i;

    for (i = 0; i < ctl.trusted_count; i++) {
        if (sa_cmp(&ctl.trusted[i], src, SA_ADDR))
            return true;
    }
    return false;
}

/* Notes where a new call's INVITE came from, by its Call-ID (baresip's id of the call). */
static void watch_invite(const struct sa* src, const uint8_t* pkt, size_t len) {
    struct mbuf* mb = mbuf_alloc(len);
    struct sip_msg* msg = NULL;
    struct invite* slot;

    if (!mb || mbuf_write_mem(mb, pkt, len))
        goto out;
    mb->pos = 0;
    if (sip_msg_decode(&msg, mb) || pl_isset(&msg->to.tag))
        goto out;
    slot = &ctl.watched[ctl.watched_next];
    ctl.watched_next = (ctl.watched_next + 1) % MAX_WATCHED;
    (void)pl_strcpy(&msg->callid, slot->callid, sizeof(slot->callid));
    slot->src = *src;
out:
    mem_deref(msg);
    mem_deref(mb);
}

static void sip_trace(bool tx, enum sip_transp tp, const struct sa* src, const struct sa* dst,
                      const uint8_t* pkt, size_t len, void* arg) {
    (void)tp;
    (void)arg;
    if (tx && starts_with(pkt, len, "REGISTER "))
        trust(dst);
    else if (!tx && starts_with(pkt, len, "INVITE "))
        watch_invite(src, pkt, len);
}

static bool from_registrar(const struct call* call) {
    const char* id = call_id(call);
    size_t i;

    for (i = 0; id && i < MAX_WATCHED; i++) {
        if (0 == strcmp(ctl.watched[i].callid, id))
            return is_trusted(&ctl.watched[i].src);
    }
    return false;
}

static bool is_refused(const struct call* call) {
    const char* id = call_id(call);
    size_t i;

    for (i = 0; id && i < MAX_WATCHED; i++) {
        if (0 == strcmp(ctl.refused[i], id))
            return true;
    }
    return false;
}

static void hang_up_refused(void* arg) {
    struct le* le;
    size_t i;
    (void)arg;

    for (le = list_head(uag_list()); le; le = le->next) {
        struct ua* ua = le->data;
        for (i = 0; i < MAX_WATCHED; i++) {
            struct call* call = ctl.refused[i][0] ? call_find_id(ua_calls(ua), ctl.refused[i]) : NULL;
            if (call)
                ua_hangup(ua, call, 403, "Forbidden");
        }
    }
}

/* Later, not inside the event: the other modules still hold the call while it is raised. */
static void refuse(const struct call* call) {
    str_ncpy(ctl.refused[ctl.refused_next], call_id(call), CALLID_SIZE);
    ctl.refused_next = (ctl.refused_next + 1) % MAX_WATCHED;
    info("q5ctrl: call %s refused: it did not come from the registrar\n", call_id(call));
    tmr_start(&ctl.refuse, 0, hang_up_refused, NULL);
}

/* ---- Events ---- */

static void ua_event_handler(struct ua* ua, ua_event_t ev, struct call* call, const char* prm, void* arg) {
    struct odict* od = NULL;
    (void)arg;

    if (ctl.origin_check && call) {
        if (is_refused(call))
            return;
        if (0 == strcmp(uag_event_str(ev), "CALL_INCOMING") && !from_registrar(call)) {
            refuse(call);
            return;
        }
    }
    if (odict_alloc(&od, 8))
        return;
    if (!odict_entry_add(od, "event", ODICT_BOOL, true) && !event_encode_dict(od, ua, ev, call, prm) &&
        !send_dict(od))
        warning("q5ctrl: event %s too long for the control: dropped\n", uag_event_str(ev));
    mem_deref(od);
}

/* In the main loop, once every module is loaded: q5 may command from now on. */
static void say_ready(void* arg) {
    struct odict* od = NULL;
    (void)arg;

    if (ctl.origin_check)
        sip_set_trace_handler(uag_sip(), sip_trace);
    if (odict_alloc(&od, 4))
        return;
    (void)odict_entry_add(od, "event", ODICT_BOOL, true);
    (void)odict_entry_add(od, "class", ODICT_STRING, "q5ctrl");
    (void)odict_entry_add(od, "type", ODICT_STRING, "CONTROL_READY");
    (void)send_dict(od);
    mem_deref(od);
}

static int module_init(void) {
    uint32_t fd = 0;
    char origin[32] = "";
    int err;

    if (conf_get_u32(conf_cur(), "q5ctrl_fd", &fd)) {
        warning("q5ctrl: no q5ctrl_fd in the config\n");
        return EINVAL;
    }
    (void)conf_get_str(conf_cur(), "q5ctrl_origin", origin, sizeof(origin));
    ctl.origin_check = 0 == strcmp(origin, "registrar");
    ctl.in = mbuf_alloc(4096);
    ctl.out = mbuf_alloc(4096);
    if (!ctl.in || !ctl.out)
        return ENOMEM;
    ctl.fd = (int)fd;
    if (fcntl(ctl.fd, F_SETFL, fcntl(ctl.fd, F_GETFL) | O_NONBLOCK) < 0)
        return errno;
    err = fd_listen(ctl.fd, FD_READ, control_io, NULL);
    if (!err)
        err = uag_event_register(ua_event_handler, NULL);
    if (err)
        return err;
    tmr_init(&ctl.ready);
    tmr_init(&ctl.refuse);
    tmr_start(&ctl.ready, 0, say_ready, NULL);
    return 0;
}

static int module_close(void) {
    uag_event_unregister(ua_event_handler);
    if (ctl.origin_check && uag_sip())
        sip_set_trace_handler(uag_sip(), NULL);
    tmr_cancel(&ctl.ready);
    tmr_cancel(&ctl.refuse);
    if (ctl.fd >= 0) {
        fd_close(ctl.fd);
        (void)close(ctl.fd);
        ctl.fd = -1;
    }
    ctl.in = mem_deref(ctl.in);
    ctl.out = mem_deref(ctl.out);
    return 0;
}

const struct mod_export exports = {
    "q5ctrl",
    "application",
    module_init,
    module_close,
};
