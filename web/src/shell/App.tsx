// The root of the page: what shows (nothing until the consent is read, the
// consent screen, the start screen, or the shell around the open world),
// the view state, and the work that runs for the page's whole life.

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { getHost } from "../host";
import { useMessages } from "../i18n";
import { docWordCount, emptyDoc, entityNameResolver } from "../store/doc";
import { loadChapterHistory, loadEntityHistory } from "../store/history";
import { kestrelStore } from "../store/kestrelStore";
import type { NavigationRequest } from "../store/navigationStore";
import { ConfirmDialogHost } from "../ui/ConfirmDialogHost";
import { useLocale, useSound, useSpellChecking, useTheme } from "./appearance";
import { useSpellWords } from "./spellWords";
import { ChapterPane } from "../editor/chapter/ChapterPane";
import { Sidebar, StartScreen, TopBar, useProjectCommands, useShortcuts } from "./chrome";
import { CloseFlow, deleteWorld, replaceOpenWorld } from "./closing";
import { ConsentScreen } from "./ConsentScreen";
import { useHostListener } from "./hooks/useHostListener";
import { useRefusedFileDrops } from "./hooks/useRefusedFileDrops";
import { useNavigationRequests } from "./hooks/useNavigationRequests";
import { useStartup } from "./hooks/useStartup";
import { useTour } from "./hooks/useTour";
import { useUpdateNotice } from "./hooks/useUpdateNotice";
import { consentNotRead, useUsageConsent } from "./hooks/useUsageConsent";
import { useUsageReport } from "./hooks/useUsageReport";
import type { Launch } from "./launch";
import { whenBackgroundWorkMayRun } from "../workers/backgroundWork";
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
  preloadEditor,
  preloadEntityPage,
  preloadMapPage,
  publishUiStore,
  type ShareCardContent,
} from "./pages";
import { SaveOnCloseDialog } from "./SaveOnCloseDialog";
import { openFileEvent, openHandedOverFile } from "./startup";
import { countUsage } from "./usage";
import * as views from "./views";

/**
 * Once a world is open, the map's and the entry page's modules are loaded at
 * once (they are small, and an author may open either as soon as the world
 * shows: loaded on the click, the map's fetch waited behind the world's own
 * work and held its first frame, and the first entry chosen waited for its
 * module and for Suspense's retry), and the editor's module when the page is
 * next idle, with the editor's kit run once, so that the map, the first entry
 * and the first chapter opened are made at once as later ones are (a failure
 * is left for the first page shown to report).
 */
function usePagePreload(worldOpen: boolean): void {
  useEffect(() => {
    if (!worldOpen) return;
    preloadMapPage();
    preloadEntityPage();
    // Not while a page is being worked out and drawn (a map just opened, say): that page goes first.
    const load = () => whenBackgroundWorkMayRun(preloadEditor);
    if (typeof window.requestIdleCallback === "function") {
      const id = window.requestIdleCallback(load, { timeout: 2000 });
      return () => window.cancelIdleCallback(id);
    }
    const id = setTimeout(load, 500);
    return () => clearTimeout(id);
  }, [worldOpen]);
}

export function App({ launch }: { launch: Launch }) {
  const t = useMessages();
  // The preferences, read first: the hooks take over the reads begun with the page.
  const { isDark, toggleTheme } = useTheme(launch.theme);
  const { locale, changeLocale } = useLocale(launch.locale);
  const sound = useSound(launch.sound);

  const world = kestrelStore((s) => s.kestrel);
  const isDirty = kestrelStore((s) => s.isDirty);

  const [view, setView] = useState(views.initialViewState);
  const [share, setShare] = useState<ShareCardContent | null>(null);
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

  useNavigationRequests((request: NavigationRequest) => {
    if (request.type === "book") publishUiStore.getState().setSection("cover");
    setView((v) => views.applyNavigationRequest(v, request));
  });
  const startupSettled = useStartup(useCallback(() => launch.files, [launch]));
  useSpellChecking(locale, startupSettled);
  useSpellWords();
  useHostListener(useCallback(() => getHost().window.onCloseRequested(closeFlow.request), [closeFlow]));
  useHostListener(
    useCallback(() => getHost().listen<unknown>(openFileEvent, (path) => void openHandedOverFile(path)), []),
  );
  // Installed anew with the sound switch, so the save chime follows it.
  useShortcuts(commands, sound.enabled);
  useRefusedFileDrops();
  const { consent, decide: decideConsent, change: changeConsent } = useUsageConsent(launch.consent);
  const updateNotice = useUpdateNotice(undefined, launch.update);
  const tour = useTour(world !== null);
  useUsageReport(consent);
  usePagePreload(world !== null);

  if (consent === consentNotRead) return null;
  if (consent === null) return <ConsentScreen onDecide={decideConsent} />;
  if (!world) return <StartScreen />;

  const { chapter, entity, overviewOpen } = views.shownRecords(view, world);
  const open = (flag: views.PageFlag) => () => openPage(flag);
  const toggleHistory = () => setView((v) => ({ ...v, historyPanelOpen: !v.historyPanelOpen }));
  const closeHistory = () => setView((v) => ({ ...v, historyPanelOpen: false }));
  const { updateChapter, updateEntity } = kestrelStore.getState();
  const restored = () => countUsage("versionRestores");
  const cardShared = () => countUsage("cardsShared");
  const countEntityCreated = () => countUsage("entitiesCreated");

  return (
    <div className="app-shell">
      <ConfirmDialogHost />
      {updateNotice.update && (
        <UpdateNotice
          update={updateNotice.update}
          installable={updateNotice.installable}
          onDismiss={updateNotice.dismiss}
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
        <SaveOnCloseDialog
          busy={close.busy}
          onSave={closeFlow.save}
          onDiscard={closeFlow.discard}
          onCancel={closeFlow.cancel}
        />
      )}
      {share && <ShareCardModal content={share} onClose={() => setShare(null)} onShared={cardShared} />}
      {tour.shown && (
        <Onboarding soundEnabled={sound.enabled} onToggleSound={sound.toggleSound} onFinish={tour.finish} />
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
          publishRail={view.bookOpen ? <PublishSidebar /> : undefined}
        />
        <main className="main-panel">
          {view.bookOpen ? (
            <PublishPage
              exporting={exporting}
              onExport={commands.onExport}
              onExportGlossary={commands.onExportGlossary}
              onExportReviewed={commands.onExportReviewed}
              onExportEpubAndPdf={commands.onExportEpubAndPdf}
            />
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
                  onEntityCreated={countEntityCreated}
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
              {view.searchOpen && <SearchPanel />}
              {view.statsOpen && <WritingStatsPage />}
              {view.mapOpen && <ConnectionMapPage />}
              {view.settingsOpen && (
                <SettingsPage
                  locale={locale}
                  onLocaleChange={changeLocale}
                  isDark={isDark}
                  onToggleTheme={toggleTheme}
                  soundEnabled={sound.enabled}
                  onToggleSound={sound.toggleSound}
                  consent={consent === true}
                  onConsentChange={changeConsent}
                />
              )}
              {view.helpOpen && <HelpPage />}
              {overviewOpen && <WelcomePanel onCardShared={cardShared} />}
            </div>
          )}
          {chapter && !view.bookOpen && (
            <footer className="status-bar">
              {t.editor.wordCount(docWordCount(chapter.content, entityNameResolver(world)))}
            </footer>
          )}
        </main>
        {view.historyPanelOpen && chapter && (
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
          />
        )}
        {view.historyPanelOpen && entity && (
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
          />
        )}
      </div>
    </div>
  );
}
