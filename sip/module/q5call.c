/* q5call: the baresip module of q5's SIP back-end.
 *
 * baresip's own commands act on "the current call", which changes as calls come and go, so a
 * command meant for one call can reach another (a second caller answered instead of the first).
 * Every command here names its call by baresip's call id and fails when that call is gone:
 *
 *   q5dial URI                 call URI from the agent's account; the answer is the new call's id
 *   q5accept ID                answer the ringing call
 *   q5hangup ID [CODE]         end it; a call not answered yet is refused with CODE (486 if none)
 *   q5hold ID, q5resume ID     re-INVITE sendonly / sendrecv
 *   q5transfer ID URI          blind transfer: REFER; the outcome comes as CALL_CLOSED (NOTIFY 2xx)
 *                              or TRANSFER_FAILED, and the call stays up until then and after a failure
 *   q5dtmf ID KEY              one key as an RFC 4733 telephone event
 *   q5info ID KEY              one key as SIP INFO (application/dtmf-relay)
 *
 * baresip 1.0.0's menu module ends a call whose transfer failed (it drops its only reference to
 * it, which sends BYE to the customer). q5call's line comes before menu's in the agent's config,
 * so its event handler runs first and takes a reference of its own on that event: menu's release
 * then leaves the call as it was, on the same dialog, for q5 to take the customer off hold. */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "baresip_api.h"

enum {
    KEY_MS = 120,        /* how long a key's telephone event lasts */
    INFO_DURATION = 160, /* the Duration a key's SIP INFO announces */
    MAX_ID = 256,
};

static struct {
    ua_event_t transfer_failed; /* the events' numbers, found by name at start */
    ua_event_t call_closed;
    struct tmr key_release;
    char key_call[MAX_ID]; /* the call whose key is sounding */
} q5;

static struct call* find_call(const char* id) {
    struct le* le;

    for (le = list_head(uag_list()); le; le = le->next) {
        struct call* call = call_find_id(ua_calls(le->data), id);

        if (call)
            return call;
    }

    return NULL;
}

/* "ID rest": the call named by ID, and the rest (may be empty) in *rest. */
static struct call* addressed_call(const struct cmd_arg* carg, const char** rest) {
    char id[MAX_ID];
    const char* prm = carg->prm ? carg->prm : "";
    size_t n = strcspn(prm, " ");

    if (n == 0 || n >= sizeof(id))
        return NULL;

    memcpy(id, prm, n);
    id[n] = '\0';
    *rest = prm + n + strspn(prm + n, " ");

    return find_call(id);
}

static int no_call(struct re_printf* pf, const struct cmd_arg* carg) {
    (void)re_hprintf(pf, "no call %s", carg->prm ? carg->prm : "");
    return ENOENT;
}

static int cmd_dial(struct re_printf* pf, void* arg) {
    const struct cmd_arg* carg = arg;
    struct le* account = list_head(uag_list()); /* the agent has one */
    struct call* call = NULL;
    int err;

    if (!account || !str_isset(carg->prm))
        return EINVAL;

    err = ua_connect(account->data, &call, NULL, carg->prm, Q5_VIDMODE_OFF);
    if (err)
        return err;

    return re_hprintf(pf, "%s", call_id(call));
}

static int cmd_accept(struct re_printf* pf, void* arg) {
    const char* rest;
    struct call* call = addressed_call(arg, &rest);

    if (!call)
        return no_call(pf, arg);

    return ua_answer(call_get_ua(call), call, Q5_VIDMODE_OFF);
}

/* As baresip's own hang-up, but another call on hold stays on hold: which call talks is q5's
 * decision, never a side effect of ending a different one. */
static int cmd_hangup(struct re_printf* pf, void* arg) {
    const char* rest;
    struct call* call = addressed_call(arg, &rest);
    struct ua* ua;
    long code = 0;

    if (!call)
        return no_call(pf, arg);

    if (*rest) {
        code = strtol(rest, NULL, 10);
        if (code < 400 || code > 699)
            return EINVAL;
    }

    ua = call_get_ua(call);
    call_hangup(call, (uint16_t)code, NULL);
    ua_event(ua, q5.call_closed, call, "%s", code ? "Rejected" : "Connection reset by user");
    mem_deref(call);

    return 0;
}

static int cmd_hold(struct re_printf* pf, void* arg) {
    const char* rest;
    struct call* call = addressed_call(arg, &rest);

    return call ? call_hold(call, true) : no_call(pf, arg);
}

static int cmd_resume(struct re_printf* pf, void* arg) {
    const char* rest;
    struct call* call = addressed_call(arg, &rest);

    return call ? call_hold(call, false) : no_call(pf, arg);
}

static int cmd_transfer(struct re_printf* pf, void* arg) {
    const char* uri;
    struct call* call = addressed_call(arg, &uri);

    if (!call)
        return no_call(pf, arg);

    return *uri ? call_transfer(call, uri) : EINVAL;
}

static bool is_key(const char* text) {
    return text[0] && !text[1] && (isdigit((unsigned char)text[0]) || strchr("*#ABCD", text[0]));
}

static void release_key(void* arg) {
    struct call* call = find_call(q5.key_call);
    (void)arg;

    if (call)
        (void)call_send_digit(call, Q5_KEYCODE_REL);

    q5.key_call[0] = '\0';
}

static int cmd_dtmf(struct re_printf* pf, void* arg) {
    const char* key;
    struct call* call = addressed_call(arg, &key);
    int err;

    if (!call)
        return no_call(pf, arg);

    if (!is_key(key))
        return EINVAL;

    /* A key pressed while the last one still sounds ends that one first. */
    if (tmr_isrunning(&q5.key_release)) {
        tmr_cancel(&q5.key_release);
        release_key(NULL);
    }

    err = call_send_digit(call, key[0]);
    if (err)
        return err;

    str_ncpy(q5.key_call, call_id(call), sizeof(q5.key_call));
    tmr_start(&q5.key_release, KEY_MS, release_key, NULL);

    return 0;
}

/* baresip 1.0.0 has no way to reach a call's SIP session, which an INFO request needs. Its call
 * object starts with the list element and then holds the user agent and the account (some
 * versions put the configuration before them), followed by the session. The session is taken
 * only where the two pointers before it are exactly this call's user agent and account and its
 * dialog carries this call's id; anything else is no session, and the INFO is refused. */
static struct sipsess* session_of(const struct call* call) {
    const struct ua* ua = call_get_ua(call);
    const void* acc = ua_account(ua);
    void* const* slot = (void* const*)((const char*)call + sizeof(struct le));
    int i;

    for (i = 0; i < 2; i++) {
        if (slot[i] == ua && slot[i + 1] == acc) {
            struct sipsess* sess = slot[i + 2];
            const struct sip_dialog* dlg = sess ? sipsess_dialog(sess) : NULL;

            if (dlg && !str_cmp(sip_dialog_callid(dlg), call_id(call)))
                return sess;

            return NULL;
        }
    }

    return NULL;
}

static void info_reply(int err, const struct sip_msg* msg, void* arg) {
    (void)arg;

    if (err)
        warning("q5call: INFO failed: %m\n", err);
    else if (msg->scode >= 300)
        warning("q5call: INFO refused: %u %r\n", msg->scode, &msg->reason);
}

static int cmd_info(struct re_printf* pf, void* arg) {
    const char* key;
    struct call* call = addressed_call(arg, &key);
    struct sipsess* sess;
    struct mbuf* body;
    int err;

    if (!call)
        return no_call(pf, arg);

    if (!is_key(key))
        return EINVAL;

    sess = session_of(call);
    if (!sess) {
        (void)re_hprintf(pf, "this baresip gives no SIP session for INFO");
        return ENOTSUP;
    }

    body = mbuf_alloc(64);
    if (!body)
        return ENOMEM;

    err = mbuf_printf(body, "Signal=%c\r\nDuration=%d\r\n", key[0], INFO_DURATION);
    if (!err) {
        mbuf_set_pos(body, 0);
        err = sipsess_info(sess, "application/dtmf-relay", body, info_reply, NULL);
    }
    mem_deref(body);

    return err;
}

/* First of the event handlers (see the top). */
static void event_handler(struct ua* ua, ua_event_t ev, struct call* call, const char* prm, void* arg) {
    (void)ua;
    (void)arg;

    /* Only where menu is there to drop the reference again. */
    if (ev == q5.transfer_failed && call && mod_find("menu.so")) {
        info("q5call: transfer of %s failed (%s): the call stays\n", call_id(call), prm);
        mem_ref(call);
    }
}

static const struct cmd commands[] = {
    {"q5dial", 0, Q5_CMD_PRM, "Call <uri>, answers its id", cmd_dial},
    {"q5accept", 0, Q5_CMD_PRM, "Answer call <id>", cmd_accept},
    {"q5hangup", 0, Q5_CMD_PRM, "End call <id> [status]", cmd_hangup},
    {"q5hold", 0, Q5_CMD_PRM, "Hold call <id>", cmd_hold},
    {"q5resume", 0, Q5_CMD_PRM, "Resume call <id>", cmd_resume},
    {"q5transfer", 0, Q5_CMD_PRM, "Transfer call <id> <uri>", cmd_transfer},
    {"q5dtmf", 0, Q5_CMD_PRM, "Send key <id> <key> (RFC 4733)", cmd_dtmf},
    {"q5info", 0, Q5_CMD_PRM, "Send key <id> <key> (SIP INFO)", cmd_info},
};

static int event_number(const char* name, ua_event_t* ev) {
    ua_event_t i;

    for (i = 0; i < 256; i++) {
        if (!str_cmp(uag_event_str(i), name)) {
            *ev = i;
            return 0;
        }
    }

    warning("q5call: this baresip has no event %s\n", name);
    return ENOENT;
}

static int module_init(void) {
    int err;

    tmr_init(&q5.key_release);
    err = event_number("TRANSFER_FAILED", &q5.transfer_failed);
    err |= event_number("CALL_CLOSED", &q5.call_closed);
    if (err)
        return ENOENT;

    err = uag_event_register(event_handler, NULL);
    if (err)
        return err;

    return cmd_register(baresip_commands(), commands, ARRAY_SIZE(commands));
}

static int module_close(void) {
    tmr_cancel(&q5.key_release);
    cmd_unregister(baresip_commands(), commands);
    uag_event_unregister(event_handler);

    return 0;
}

EXPORT_SYM const struct mod_export exports = {
    "q5call",
    "application",
    module_init,
    module_close,
};
