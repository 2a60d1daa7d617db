// The root of the page: what shows (nothing until the consent is read, the
// consent screen, the start screen, or the shell around the open world),
// the view state, and the work that runs for the page's whole life.

import { Suspense, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useMessages } from "../i18n";
import { startAutosave } from "../store/autosave";
import { docWordCount, emptyDoc, entityNameResolver, worldWordCount } from "../store/doc";
import { loadChapterHistory, loadEntityHistory } from "../store/history";
import { kestrelStore } from "../store/kestrelStore";
import { navigationStore } from "../store/navigationStore";
import { appVersion } from "../store/version";
import { useLocale, useSound, useTheme } from "./appearance";
import { ChapterPane } from "./ChapterPane";
import { Sidebar, StartScreen, TopBar, useProjectCommands, useShortcuts } from "./chrome";
import { CloseFlow, deleteWorld, replaceOpenWorld } from "./closing";
import { ConfirmDialogHost } from "../ui/ConfirmDialogHost";
import { ConsentScreen } from "./ConsentScreen";
import { getHost, type Unlisten } from "../host";
import {
  ConnectionMapPage,
  ContentVersionPanel,
  EntityPage,
  HelpPage,
  Onboarding,
  PublishPage,
  PublishSidebar,
  SearchPanel,
  SettingsPage,
  ShareCardModal,
  TagPage,
  UpdateNotice,
  WelcomePanel,
  WritingStatsPage,
  checkForUpdateNotice,
  findInstallableUpdate,
  getOnboardingSeen,
  publishUiStore,
  setDismissedUpdateVersion,
  setOnboardingSeen,
  type InstallableUpdate,
  type ShareCardContent,
  type UpdateInfo,
} from "./pages";
import { SaveOnCloseDialog } from "./SaveOnCloseDialog";
import { openFileEvent, openHandedOverFile, runStartupFileSequence } from "./startup";
import { bumpUsageCounter, getUsageConsent, sendUsageSnapshot, storeUsageConsent, usageReportDelay } from "./usage";
import * as views from "./views";

/** The consent before it has been read; afterwards null (undecided) or the stored value. */
const notRead = Symbol("consent not read");

const lazyPage = (node: ReactNode) => <Suspense fallback={null}>{node}</Suspense>;

/** Registers a host listener while the root is mounted; a failure to register or remove it is ignored. */
function useHostListener(register: () => Promise<Unlisten>): void {
  useEffect(() => {
    if (!getHost().inside) return;
    let unlisten: Unlisten | undefined;
    let live = true;
    register().then(
      (stop) => {
        if (live) unlisten = stop;
        else stop();
      },
      () => undefined,
    );
    return () => {
      live = false;
      try {
        unlisten?.();
      } catch {
        /* ignored */
      }
    };
  }, [register]);
}

export function App() {
  const t = useMessages();
  // The preferences read first, when the root mounts.
  const { isDark, toggleTheme } = useTheme();
  const { locale, changeLocale } = useLocale();
  const sound = useSound();

  const world = kestrelStore((s) => s.kestrel);
  const isDirty = kestrelStore((s) => s.isDirty);

  const [view, setView] = useState(views.initialViewState);
  const [consent, setConsent] = useState<unknown>(notRead);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [installable, setInstallable] = useState<InstallableUpdate | null>(null);
  const [share, setShare] = useState<ShareCardContent | null>(null);
  const [tour, setTour] = useState(false);
  const [exporting, setExporting] = useState(false);

  const closeFlow = useMemo(() => new CloseFlow(), []);
  const close = useSyncExternalStore(closeFlow.subscribe, closeFlow.getState);

  const openPage = (flag: views.PageFlag) => setView((v) => views.openPage(v, flag));
  const openBook = (section: "metadata" | "format") => {
    publishUiStore.getState().setSection(section);
    openPage("bookOpen");
  };
  const commands = useProjectCommands({
    soundEnabled: () => sound.enabled,
    replaceOpenWorld,
    deleteWorld,
    openOverview: () => setView(views.openOverview),
    openSearch: () => openPage("searchOpen"),
    openHelp: () => openPage("helpOpen"),
    openBook: () => openBook("metadata"),
    openExport: () => openBook("format"),
    showNewChapter: (id) => setView((v) => views.showNewChapter(v, id)),
    showNewEntity: (id) => setView((v) => views.showNewEntity(v, id)),
    setExporting,
  });

  // Navigation requests of other pages, carried out at once and cleared.
  useEffect(
    () =>
      navigationStore.subscribe((state) => {
        const request = state.requested;
        if (!request) return;
        if (request.type === "book") publishUiStore.getState().setSection("cover");
        setView((v) => views.applyNavigationRequest(v, request));
        state.clearRequest();
      }),
    [],
  );

  // Which world is open after launch; the autosave timer.
  const started = useRef(false);
  useEffect(() => {
    if (!started.current) {
      started.current = true;
      void runStartupFileSequence();
    }
    return startAutosave();
  }, []);

  useHostListener(useCallback(() => getHost().window.onCloseRequested(closeFlow.request), [closeFlow]));
  useHostListener(useCallback(() => getHost().listen<unknown>(openFileEvent, (path) => void openHandedOverFile(path)), []));

  // Installed anew with the sound switch, so the save chime follows it.
  useShortcuts(commands, sound.enabled);

  useEffect(() => {
    let live = true;
    getUsageConsent().then(
      (value) => live && setConsent(value),
      () => live && setConsent(null),
    );
    return () => {
      live = false;
    };
  }, []);

  // The update check runs once per page load, even when the root's effects run twice.
  const updateCheck = useRef<Promise<UpdateInfo | null> | null>(null);
  const installableCheck = useRef<Promise<InstallableUpdate | null> | null>(null);
  useEffect(() => {
    let live = true;
    updateCheck.current ??= checkForUpdateNotice(appVersion);
    updateCheck.current
      .then(async (info) => {
        if (!live || !info) return;
        setUpdate(info);
        installableCheck.current ??= findInstallableUpdate();
        const handle = await installableCheck.current;
        if (live) setInstallable(handle);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  // The tour belongs to the open world: closing the world ends it, the next opening asks again.
  const hasWorld = world !== null;
  useEffect(() => {
    if (!hasWorld) {
      setTour(false);
      return;
    }
    let live = true;
    getOnboardingSeen().then(
      (seen) => live && !seen && setTour(true),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [hasWorld]);

  // One usage report 3 seconds after the consent becomes true; a change before then cancels it.
  useEffect(() => {
    if (consent !== true) return;
    const timer = setTimeout(() => {
      const open = kestrelStore.getState().kestrel;
      sendUsageSnapshot(open ? worldWordCount(open) : 0, appVersion).catch(() => undefined);
    }, usageReportDelay);
    return () => clearTimeout(timer);
  }, [consent]);

  const decideConsent = (value: boolean) => {
    setConsent(value);
    void storeUsageConsent(value, { withdrawal: false });
  };
  const changeConsent = (value: boolean) => {
    setConsent(value);
    void storeUsageConsent(value, { withdrawal: !value });
  };

  if (consent === notRead) return null;
  if (consent === null) return <ConsentScreen onDecide={decideConsent} />;
  if (!world) return <StartScreen />;

  const { chapter, entity, overviewOpen } = views.shownRecords(view, world);
  const open = (flag: views.PageFlag) => () => openPage(flag);
  const toggleHistory = () => setView((v) => ({ ...v, historyPanelOpen: !v.historyPanelOpen }));
  const closeHistory = () => setView((v) => ({ ...v, historyPanelOpen: false }));
  const { updateChapter, updateEntity } = kestrelStore.getState();
  const restored = () => bumpUsageCounter("versionRestores").catch(() => undefined);
  const cardShared = () => bumpUsageCounter("cardsShared").catch(() => undefined);

  return (
    <div className="app-shell">
      <ConfirmDialogHost />
      {update && (
        <UpdateNotice
          update={update}
          installable={installable}
          onDismiss={() => {
            setDismissedUpdateVersion(update.version).catch(() => undefined);
            setUpdate(null);
          }}
        />
      )}
      <TopBar
        kestrelName={world.name}
        isDirty={isDirty}
        searchOpen={view.searchOpen}
        bookOpen={view.bookOpen}
        onOpenSearch={commands.onOpenSearch}
        onOpenBook={commands.onOpenBook}
        onExportEpub={commands.onExportEpub}
        onOpenHelp={commands.onOpenHelp}
        onNew={commands.onNew}
        onOpen={commands.onOpen}
        onSave={commands.onSave}
        onSaveAs={commands.onSaveAs}
        onDuplicate={commands.onDuplicate}
        onDelete={commands.onDelete}
      />
      {close.question && (
        <SaveOnCloseDialog busy={close.busy} onSave={closeFlow.save} onDiscard={closeFlow.discard} onCancel={closeFlow.cancel} />
      )}
      {share && <ShareCardModal content={share} onClose={() => setShare(null)} onShared={cardShared} />}
      {tour && (
        <Onboarding
          soundEnabled={sound.enabled}
          onToggleSound={sound.toggleSound}
          onFinish={() => {
            setTour(false);
            setOnboardingSeen(true).catch(() => undefined);
          }}
        />
      )}
      <div className="app-body">
        <Sidebar
          selectedChapterId={view.selectedChapterId}
          selectedEntityId={view.selectedEntityId}
          selectedTagId={view.selectedTagId}
          searchOpen={view.searchOpen}
          statsOpen={view.statsOpen}
          mapOpen={view.mapOpen}
          settingsOpen={view.settingsOpen}
          overviewOpen={overviewOpen}
          onOpenOverview={commands.onOpenOverview}
          onOpenSearch={commands.onOpenSearch}
          onOpenMap={open("mapOpen")}
          onOpenStats={open("statsOpen")}
          onOpenSettings={open("settingsOpen")}
          onSelectChapter={(id) => setView((v) => views.selectChapter(v, id))}
          onSelectEntity={(id) => setView((v) => views.selectEntity(v, id))}
          onSelectTag={(id) => setView((v) => views.selectTag(v, id))}
          onAddChapter={commands.onAddChapter}
          onAddEntity={commands.onAddEntity}
          publishRail={view.bookOpen ? lazyPage(<PublishSidebar />) : undefined}
        />
        <main className="main-panel">
          {view.bookOpen ? (
            lazyPage(
              <PublishPage
                exporting={exporting}
                onExport={commands.onExport}
                onExportGlossary={commands.onExportGlossary}
                onExportReviewed={commands.onExportReviewed}
                onExportEpubAndPdf={commands.onExportEpubAndPdf}
              />,
            )
          ) : (
            <div className="main-panel-content">
              {chapter && (
                <ChapterPane
                  chapter={chapter}
                  world={world}
                  historyPanelOpen={view.historyPanelOpen}
                  highlightEntityId={view.highlightEntityId}
                  scrollResetKey={view.scrollResetKey}
                  onToggleHistory={toggleHistory}
                  onShare={setShare}
                  isNew={view.newRecordId === chapter.id}
                />
              )}
              {entity && (
                <EntityPage
                  entity={entity}
                  categories={world.categories}
                  historyPanelOpen={view.historyPanelOpen}
                  onToggleHistory={toggleHistory}
                  onDeleted={() => setView((v) => ({ ...v, selectedEntityId: null }))}
                  onCardShared={cardShared}
                  isNew={view.newRecordId === entity.id}
                />
              )}
              {view.selectedTagId !== null && (
                <TagPage
                  tagId={view.selectedTagId}
                  onSelectChapter={(id) => setView((v) => views.leaveTagFor(v, { chapter: id }))}
                  onSelectEntity={(id) => setView((v) => views.leaveTagFor(v, { entity: id }))}
                />
              )}
              {view.searchOpen && lazyPage(<SearchPanel />)}
              {view.statsOpen && lazyPage(<WritingStatsPage />)}
              {view.mapOpen && lazyPage(<ConnectionMapPage />)}
              {view.settingsOpen &&
                lazyPage(
                  <SettingsPage
                    locale={locale}
                    onLocaleChange={changeLocale}
                    isDark={isDark}
                    onToggleTheme={toggleTheme}
                    soundEnabled={sound.enabled}
                    onToggleSound={sound.toggleSound}
                    consent={consent === true}
                    onConsentChange={changeConsent}
                  />,
                )}
              {view.helpOpen && lazyPage(<HelpPage />)}
              {overviewOpen && lazyPage(<WelcomePanel onCardShared={cardShared} />)}
            </div>
          )}
          {chapter && !view.bookOpen && (
            <footer className="status-bar">{t.editor.wordCount(docWordCount(chapter.content, entityNameResolver(world)))}</footer>
          )}
        </main>
        {view.historyPanelOpen &&
          chapter &&
          lazyPage(
            <ContentVersionPanel
              key={`chapter-${chapter.id}`}
              kestrelId={world.id}
              targetId={chapter.id}
              title={chapter.title}
              content={chapter.content}
              fetchHistory={loadChapterHistory}
              onRestore={(doc) => {
                updateChapter(chapter.id, { content: doc });
                restored();
              }}
              onClose={closeHistory}
            />,
          )}
        {view.historyPanelOpen &&
          entity &&
          lazyPage(
            <ContentVersionPanel
              key={`entity-${entity.id}`}
              kestrelId={world.id}
              targetId={entity.id}
              title={entity.name}
              content={entity.content ?? emptyDoc}
              fetchHistory={loadEntityHistory}
              onRestore={(doc) => {
                updateEntity(entity.id, { content: doc });
                restored();
              }}
              onClose={closeHistory}
            />,
          )}
      </div>
    </div>
  );
}
