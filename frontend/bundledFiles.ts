// The list of files whose code or content a production build copies into the bundle, one path
// a line relative to the front end's folder: the package's copyright file is made from it
// (packaging/third-party-copyright.mjs), so that every package that ships in the program has
// its notice there.
import { writeFileSync } from "node:fs";
import { isAbsolute, relative, resolve } from "node:path";
import type { Plugin } from "vite";

type TransformHandler = (this: unknown, ...args: unknown[]) => unknown;

// Tailwind inlines the stylesheets a stylesheet imports (its own base styles, the fonts'
// @font-face rules) before the bundler sees them, so they never become modules of their own:
// it names each one to the bundler as a file to watch, and that is where they are caught.
function recordingWatchedFiles(plugin: Plugin, record: (file: string) => void): Plugin {
  const hook = plugin.transform;
  if (!hook) return plugin;
  const handler = (typeof hook === "function" ? hook : hook.handler) as TransformHandler;
  const recording: TransformHandler = function (this: unknown, ...args: unknown[]) {
    const context = new Proxy(this as object, {
      get(target, key) {
        const value: unknown = Reflect.get(target, key);
        if (key === "addWatchFile") {
          return (file: string) => {
            record(file);
            (value as (file: string) => void).call(target, file);
          };
        }
        return typeof value === "function" ? value.bind(target) : value;
      },
    });
    return handler.apply(context, args);
  };
  const transform = (
    typeof hook === "function" ? recording : { ...hook, handler: recording }
  ) as Plugin["transform"];
  return { ...plugin, transform };
}

// `stylesheetPlugins` with a plugin after them that writes the list to `listFile` at the end of
// a production build; without a `listFile` (the dev server, the tests) the plugins unchanged.
export function withBundledFileList(listFile: string | undefined, stylesheetPlugins: Plugin[]) {
  if (!listFile) return stylesheetPlugins;
  const stylesheets = new Set<string>();
  let root = process.cwd();
  const recorder: Plugin = {
    name: "vornik-bundled-files",
    apply: "build",
    configResolved(config) {
      root = config.root;
    },
    generateBundle(_options, bundle) {
      const files = new Set(stylesheets);
      for (const output of Object.values(bundle)) {
        if (output.type === "asset") {
          for (const name of output.originalFileNames) files.add(name);
          continue;
        }
        // A module the bundler dropped whole (nothing of it used) ships nothing.
        for (const [id, module] of Object.entries(output.modules)) {
          if (module.renderedLength > 0) files.add(id);
        }
      }
      // Ids that are no file ("\0" ones) are the bundler's own glue: its module runtime and
      // preload helper.
      const paths = [...files]
        .map((file) => file.replace(/\?.*$/, ""))
        .filter((file) => !file.startsWith("\0"))
        .map((file) => relative(root, isAbsolute(file) ? file : resolve(root, file)));
      writeFileSync(listFile, [...new Set(paths)].sort().join("\n") + "\n");
    },
  };
  const record = (file: string) => {
    if (file.endsWith(".css")) stylesheets.add(file);
  };
  return [...stylesheetPlugins.map((plugin) => recordingWatchedFiles(plugin, record)), recorder];
}
