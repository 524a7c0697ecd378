/* The part of baresip 1.0.0's interface that our modules use. Debian packages no baresip
 * headers, so the declarations are ours; each matches a function the baresip program exports
 * (nm -D /usr/bin/baresip). Its structures stay opaque, but for the two a command table needs. */
#ifndef Q5_BARESIP_API_H
#define Q5_BARESIP_API_H

#include <re.h>

struct call;
struct commands;
struct ua;

/* Events are told apart by name (uag_event_str), never by their number in baresip's enum. */
typedef int ua_event_t;
typedef void(ua_event_h)(struct ua* ua, ua_event_t ev, struct call* call, const char* prm, void* arg);

enum { Q5_VIDMODE_OFF = 0 };
enum { Q5_CMD_PRM = 1 << 0 };   /* the command takes a parameter */
enum { Q5_KEYCODE_REL = 0x04 }; /* a key was released: the end of a telephone event */

struct cmd_arg {
    char key;
    char* prm;
    void* data;
};

struct cmd {
    const char* name;
    char key;
    int flags;
    const char* desc;
    re_printf_h* h;
};

struct conf* conf_cur(void);

struct list* uag_list(void);
struct sip* uag_sip(void);
const char* uag_event_str(ua_event_t ev);
int uag_event_register(ua_event_h* eh, void* arg);
void uag_event_unregister(ua_event_h* eh);
int event_encode_dict(struct odict* od, struct ua* ua, ua_event_t ev, struct call* call, const char* prm);
void ua_event(struct ua* ua, ua_event_t ev, struct call* call, const char* fmt, ...);
struct list* ua_calls(const struct ua* ua);
struct account* ua_account(const struct ua* ua);
int ua_answer(struct ua* ua, struct call* call, int vmode);
int ua_connect(struct ua* ua, struct call** callp, const char* from_uri, const char* req_uri, int vmode);
void ua_hangup(struct ua* ua, struct call* call, uint16_t scode, const char* reason);
void ua_stop_all(bool forced);

struct call* call_find_id(const struct list* calls, const char* id);
struct ua* call_get_ua(const struct call* call);
const char* call_id(const struct call* call);
void call_hangup(struct call* call, uint16_t scode, const char* reason);
int call_hold(struct call* call, bool hold);
int call_transfer(struct call* call, const char* uri);
int call_send_digit(struct call* call, char key);

struct commands* baresip_commands(void);
int cmd_register(struct commands* commands, const struct cmd* cmdv, size_t cmdc);
void cmd_unregister(struct commands* commands, const struct cmd* cmdv);
int cmd_process_long(struct commands* commands, const char* str, size_t len, struct re_printf* pf_resp,
                     void* data);

void info(const char* fmt, ...);
void warning(const char* fmt, ...);

#endif
