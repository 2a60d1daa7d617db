// Values fixed when the page is built. Each can be set for a build through
// the environment (`VITE_KESTRELON_…`); the defaults here match the native
// build's own defaults, so the host's content security policy admits them.

declare global {
  interface ImportMetaEnv {
    readonly VITE_KESTRELON_USAGE_ORIGIN?: string;
    readonly VITE_KESTRELON_USAGE_TOKEN?: string;
    readonly VITE_KESTRELON_SITE_ORIGIN?: string;
  }
}

const env = import.meta.env;

const setting = (value: string | undefined, fallback: string) =>
  value && value.trim() !== "" ? value.trim() : fallback;

/**
 * The usage backend's anonymous token. The repository carries a token of
 * the right shape that no backend accepts; a release build sets the real one.
 */
export const dummyUsageToken =
  "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." +
  "eyJpc3MiOiJkdW1teSIsInJlZiI6Inh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4Iiwicm9sZSI6ImFub24iLCJpYXQiOjE3MDAwMDAwMDAsImV4cCI6MjAwMDAwMDAwMH0." +
  "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

export interface UsageBackend {
  /** Scheme, host and port, without a trailing slash. */
  origin: string;
  token: string;
}

export const usageBackend: UsageBackend = {
  origin: setting(env.VITE_KESTRELON_USAGE_ORIGIN, "https://usage.kestrelon.invalid").replace(/\/+$/, ""),
  token: setting(env.VITE_KESTRELON_USAGE_TOKEN, dummyUsageToken),
};

/** The product's web site (update manifest, release notes). */
export const siteOrigin: string = setting(env.VITE_KESTRELON_SITE_ORIGIN, "https://kestrelon.invalid").replace(
  /\/+$/,
  "",
);

/** The web site's host name, as the settings page names it. */
export const siteHost: string = new URL(siteOrigin).host;
