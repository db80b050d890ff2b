import { invoke } from "@/host/bridge";

/** The running program's version, as the host reports it. */
export function readAppVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
