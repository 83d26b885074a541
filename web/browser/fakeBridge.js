// The scripted native bridge that the browser tests put into a page before any page script runs.
// It answers the commands the pages send from in-memory state, records every call, and lets
// the test deliver channel messages and events as the native side would.
//
// `installFakeBridge` runs inside the page (Playwright serialises it), so it must not use
// anything from its surroundings. `setup` is plain data:
//   apiKey   the stored service key, or null for none
//   stores   { "<file>.json": { key: value } } seeding the store service
//   pending  the open request that "take_pending_prompt" hands over once, or null
export function installFakeBridge(setup) {
  const calls = [];
  const unanswered = [];
  const channels = new Map();
  const listeners = new Map();
  const streams = [];
  let nextId = 1;

  const files = new Map(Object.entries(setup.stores ?? {}).map(([name, content]) => [name, structuredClone(content)]));
  const opened = new Set();
  const storePaths = [];
  const storeOf = (rid) => {
    const path = storePaths[rid - 1];
    if (!path) throw `store ${rid} not found`;
    return files.get(path);
  };
  const secrets = new Map();
  if (setup.apiKey !== null && setup.apiKey !== undefined) secrets.set("openai\u0000marrow_quill", setup.apiKey);
  const secretName = ({ service, user }) => `${service}\u0000${user}`;
  let pending = setup.pending ?? null;

  const deliver = (event, payload) => {
    for (const [id, l] of listeners) if (l.event === event) l.handler({ event, id, payload });
  };

  const answers = {
    "plugin:store|load": ({ path, options }) => {
      if (!opened.has(path)) {
        opened.add(path);
        files.set(path, { ...(options?.defaults ?? {}), ...(files.get(path) ?? {}) });
      }
      storePaths.push(path);
      return storePaths.length;
    },
    "plugin:store|get": ({ rid, key }) => {
      const store = storeOf(rid);
      return key in store ? [store[key], true] : [null, false];
    },
    "plugin:store|set": ({ rid, key, value }) => {
      storeOf(rid)[key] = value;
      return null;
    },
    "plugin:store|has": ({ rid, key }) => key in storeOf(rid),
    "plugin:store|delete": ({ rid, key }) => {
      const store = storeOf(rid);
      const had = key in store;
      delete store[key];
      return had;
    },
    "plugin:store|entries": ({ rid }) => Object.entries(storeOf(rid)),
    "plugin:store|keys": ({ rid }) => Object.keys(storeOf(rid)),
    "plugin:store|save": ({ rid }) => (storeOf(rid), null),
    // Every file of the scripted desktop reads.
    "plugin:store|load_problem": ({ rid }) => (storeOf(rid), null),

    "plugin:keyring|get_password": (args) => secrets.get(secretName(args)) ?? null,
    "plugin:keyring|set_password": (args) => (secrets.set(secretName(args), args.password), null),
    "plugin:keyring|delete_password": (args) => {
      if (!secrets.delete(secretName(args))) throw "No matching entry found in secure storage";
      return null;
    },

    "plugin:app|version": () => "1.1.1",
    "plugin:app|name": () => "Marrowquill",
    "plugin:app|identifier": () => "com.tenbrooke.marrow-quill",
    "plugin:os|platform": () => "linux",
    "plugin:os|os_type": () => "linux",
    "plugin:os|arch": () => "x86_64",
    "plugin:os|version": () => "6.1.0",
    "plugin:os|locale": () => "en-US",
    "plugin:updater|check": () => null,
    "plugin:autostart|is_enabled": () => false,
    "plugin:autostart|enable": () => null,
    "plugin:autostart|disable": () => null,
    "plugin:macos-permissions|check_accessibility_permission": () => true,
    "plugin:macos-permissions|request_accessibility_permission": () => null,

    "plugin:event|listen": () => nextId++,
    "plugin:event|unlisten": () => null,
    "plugin:event|emit": ({ event, payload }) => (deliver(event, payload), null),
    "plugin:event|emit_to": ({ event, payload }) => (deliver(event, payload), null),

    "plugin:window|hide": () => null,
    "plugin:window|start_dragging": () => null,
    "plugin:window|is_visible": () => true,
    "plugin:window|internal_toggle_maximize": () => null,
    "plugin:clipboard-manager|write_text": () => null,
    "plugin:clipboard-manager|read_text": () => "",
    "plugin:opener|open_url": () => null,
    "plugin:process|restart": () => null,
    "plugin:process|exit": () => null,

    register_global_shortcut_command: () => null,
    unregister_global_shortcut_command: () => null,
    register_prompt_shortcut_command: () => null,
    unregister_prompt_shortcut_command: () => null,
    unregistered_prompt_shortcuts_command: () => [],
    update_tray_prompts: () => null,

    take_pending_prompt: () => {
      const request = pending;
      pending = null;
      return request;
    },
    stream_llm: ({ onMessage }) => {
      streams.push(onMessage);
      return `req-${streams.length}`;
    },
    cancel_llm: () => null,
    generate_llm: () => {
      throw "generate_llm is not scripted in the browser tests";
    },
    restore_previous_focus: () => null,
    simulate_paste_command: () => null,
  };

  window.__MQ_IPC__ = {
    invoke(cmd, args) {
      // Arguments cross as JSON natively, so a Channel arrives in its "__CHANNEL__:<id>" form.
      const wire = JSON.parse(JSON.stringify(args ?? {}));
      calls.push({ cmd, args: wire });
      const answer = answers[cmd];
      if (!answer) {
        unanswered.push(cmd);
        return Promise.reject(`Command ${cmd} not found`);
      }
      return new Promise((resolve, reject) => {
        // Native replies arrive on a later turn of the event loop.
        setTimeout(() => {
          try {
            resolve(answer(wire));
          } catch (failure) {
            reject(failure);
          }
        }, 0);
      });
    },
    registerChannel(onMessage) {
      const id = nextId++;
      channels.set(id, onMessage);
      return id;
    },
    unregisterChannel(id) {
      channels.delete(id);
    },
    addListener(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    removeListener(id) {
      listeners.delete(id);
    },
  };

  // The test's side of the fake.
  window.__MQ_FAKE__ = {
    calls,
    unanswered,
    // The channel argument of each "stream_llm" call, in call order.
    streams,
    // Sends on a channel named as a command argument ("__CHANNEL__:<id>"); false when closed.
    send(channel, message) {
      const handler = channels.get(Number(String(channel).replace("__CHANNEL__:", "")));
      if (!handler) return false;
      handler(message);
      return true;
    },
    emit: deliver,
  };
}
